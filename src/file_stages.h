// The conversion of a run's matrix files, one at a time, each in steps:
// opened, read, its report's entry examined, its totals checked, its report
// written; and what the run keeps for them from one file to the next.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "command_line.h"
#include "commits_in_flight.h"
#include "directory.h"
#include "dos_text_input.h"
#include "dos_text_output.h"
#include "explanation.h"
#include "file_in_hand.h"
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
        : options_(options), streams_(streams), input_(input_block_size),
          commits_(streams, commits_may_overlap(options) ? most_commits_in_flight() : 0),
          commit_apart_wanted_([this](bool replaces, std::size_t bytes) {
              return commit_apart_wanted(replaces, bytes);
          }) {}
    FileConversion(const FileConversion&) = delete;
    FileConversion& operator=(const FileConversion&) = delete;

    // Opens the output directory, where one is given, before the first file:
    // the run ends where it cannot be used (its message written to the error
    // stream).
    Outcome prepare();

    // One matrix file, named as the command line gave it at `position`: its
    // steps in the order their messages come (where --check stops after the
    // totals check, having read the file to its end as a conversion would).
    // Where it is refused, refusal() says why, for the caller to write. A
    // report that replaces a file may still be committing (see
    // finish_commits()).
    Outcome convert(const char* file_name, int position);

    Refusal& refusal() { return refusal_; }

    // Waits for every commit in flight, and writes every message held for
    // them; failed_commits() then gives the command line's places of the
    // files whose commits failed (their messages written).
    void finish_commits() { commits_.finish(); }
    const std::vector<int>& failed_commits() const { return commits_.failed(); }

  private:
    // Reports are committed in flight, several at once, only where each is
    // the one thing a file's steps leave undone: not with --explain (whose
    // detail lines go with the refusal), --output-directory (whose reports
    // are checked against each other) or --check (which writes none).
    static bool commits_may_overlap(const Options& options) {
        return !options.explain && !options.check && options.output_directory == nullptr;
    }

    Outcome open(FileInHand& file);
    int open_matrix_file(FileInHand& file);
    bool names_are_exact_in(const Directory& directory);
    void name_report(const FileInHand& file);
    Outcome refuse_report_written_earlier(const FileInHand& file);
    void note_report_written(const FileInHand& file);
    Outcome read(FileInHand& file);
    Outcome examine_report(FileInHand& file);
    Outcome check(const FileInHand& file);
    Outcome read_to_the_end(const FileInHand& file);
    Outcome write(FileInHand& file, int position);
    Outcome write_report(FileInHand& file, const ReportParts& report, CommitApart* apart);
    int open_once_named(FileInHand& file, const std::function<void()>& end_commits);
    void wait_for_new_report(const Directory& directory, std::string_view name);
    bool identify(const Directory& directory, FileIdentity& identity);
    bool commit_apart_wanted(bool replaces, std::size_t bytes);
    // A new report is committed in flight from this size on: a smaller one
    // is written and named at less cost than its handover.
    static constexpr std::size_t least_new_report_in_flight = 16 * 1024;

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
    // The file in hand: where commits may be in flight, one on the heap that
    // a commit takes with it (the next file then has another); elsewhere one
    // kept here for every file.
    FileInHand& take_file_in_hand();
    FileInHand kept_in_hand_;
    std::unique_ptr<FileInHand> in_hand_;
    // Whether names are exact (Directory::names_are_exact) in the current
    // directory, and in the last other directory asked about, once known.
    std::optional<bool> current_directory_exact_;
    std::optional<FileIdentity> current_directory_;
    FileIdentity new_report_directory_; // of the report in hand, where it is new
    std::optional<std::pair<FileIdentity, bool>> last_directory_exact_;
    CommitsInFlight commits_;
    // Whether the report in hand is committed apart, once it is written.
    const std::function<bool(bool, std::size_t)> commit_apart_wanted_;
};

} // namespace rowshare
