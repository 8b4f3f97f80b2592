// The percentage file on disk: the replacement warning, and the writing of
// the report into a file that replaces the entry of its name only once it is
// complete.
#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "matrix_table.h"
#include "message.h"
#include "outcome.h"
#include "refusal.h"
#include "replacement_file.h"
#include "totals_check.h"

namespace rowshare {

// What a report is made from: the matrix's table with its recomputed totals,
// at `places` places after the decimal point, and the matrix file's input,
// whose trailing text a percentage file copies after them (a CSV report has
// no place for it: it is read to its end, as a conversion reads it); the
// buffer the report is written through, and its format.
// The report's format: the percentage file's layout, or CSV (csv_report.h).
enum class ReportFormat { percentage_file, csv };

struct ReportParts {
    MatrixTable& table;
    const ComputedTotals& totals;
    int places;
    DosTextInput& input;
    DosTextOutput& output;
    ReportFormat format = ReportFormat::percentage_file;
};

// Writes the report into `file`, which replaces the entry of its name (the
// percentage file `path`) only once it is complete, after the replacement
// warning on `streams.out` when an entry of that name exists. When it cannot
// be written, or a read of the input (the trailing text) fails, says why in
// `refusal`, naming `matrix_file`, and leaves any earlier entry of that name
// as it was. Ends the run when memory for the percentage table runs out (its
// message on `streams.err`). Given `apart`, a report whose commit may run
// apart (ReplacementFile::commit_may_run_apart) and that `apart` wants is
// written up to its last bytes, which are handed over instead, and left for
// the caller to commit.
struct CommitApart {
    // Whether the report goes apart, given whether it replaces an entry and
    // how many bytes are left to write.
    const std::function<bool(bool replaces, std::size_t bytes)>& wanted;
    // The output's buffer changes places with this one: once taken, it
    // holds the bytes left.
    OutputBuffer& buffer;
    std::size_t bytes = 0;
    bool taken = false;
};
Outcome write_percentage_file(ReplacementFile& file, const std::string& path,
                              std::string_view matrix_file, const ReportParts& report,
                              Refusal& refusal, const Streams& streams,
                              CommitApart* apart = nullptr);

// The warning of an entry of the report's name, as `stream` shows the name.
std::string replacing_message(std::ostream& stream, const std::string& path);

// The message of a report that cannot be written, up to the reason and
// the closing parenthesis, as `stream` shows the names.
std::string cannot_write_message(std::ostream& stream, const std::string& path,
                                 std::string_view matrix_file);

} // namespace rowshare
