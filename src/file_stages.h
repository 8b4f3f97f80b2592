// The conversion of a run's matrix files, one at a time, each in steps:
// opened, read, its report's entry examined, its totals checked, its report
// written; and what the run keeps for them from one file to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "directory.h"
#include "dos_text_input.h"
#include "dos_text_output.h"
#include "explanation.h"
#include "matrix_reader.h"
#include "matrix_table.h"
#include "message.h"
#include "outcome.h"
#include "percentage_file.h"
#include "refusal.h"
#include "replacement_file.h"
#include "totals_check.h"

namespace rowshare {

class FileConversion {
  public:
    // Converts as `options` say, reading through blocks of
    // `input_block_size` bytes, with its messages on `streams`.
    FileConversion(const Options& options, std::size_t input_block_size, const Streams& streams)
        : options_(options), streams_(streams), input_(input_block_size) {}
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // Opens the output directory, where one is given, before the first file:
    // the run ends where it cannot be used (its message written to the error
    // stream).
    Outcome prepare();

    // One matrix file, named as the command line gave it: its steps in the
    // order their messages come (where --check stops after the totals check,
    // having read the file to its end as a conversion would). Where it is
    // refused, refusal() says why, for the caller to write.
    Outcome convert(const char* file_name);

    Refusal& refusal() { return refusal_; }

  private:
    // The file in hand: its name as given and as the messages show it, the
    // directory it is looked up in (held from its opening on), the matrix
    // read from it and the entry its report replaces.
    struct FileInHand {
        const char* given_name = nullptr;
        std::string_view shown_name;
        Directory directory;
        const Matrix* matrix = nullptr;
        std::optional<ReplacementFile> report;
    };

    Outcome open(FileInHand& file);
    void name_report(const FileInHand& file);
    Outcome refuse_report_written_earlier(const FileInHand& file);
    void note_report_written(const FileInHand& file);
    Outcome read(FileInHand& file);
    Outcome examine_report(FileInHand& file);
    Outcome check(const FileInHand& file);
    Outcome read_to_the_end(const FileInHand& file);
    Outcome write(FileInHand& file);

    const Options& options_;
    Streams streams_;
    // Reserved once for the run.
    MatrixTable table_;
    MatrixPlaces places_;
    MatrixReader reader_{table_, places_};
    ComputedTotals totals_;
    Refusal refusal_;
    DosTextInput input_;
    DosTextOutput output_;
    std::string report_path_;
    // With --output-directory: the directory, held for the whole run, and
    // the reports written there so far, by which file they are (device and
    // number), each with the name of its matrix file as given.
    Directory output_directory_;
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> written_reports_;
};

} // namespace rowshare
