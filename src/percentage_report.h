// The percentage file: every count as a percentage of its row total, the totals
// as counts, and the text that followed the matrix copied after them.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "matrix_table.h"

namespace rowshare {

// Count `count` as a percentage of `total`: formed in the 80-bit extended type,
// then rounded to a double. A total of 0 gives 0.
double percentage(std::int64_t count, std::int64_t total);

// Allocates and fills table.percentages, then writes the heading, the data rows,
// the TOTAL line, the rest of `input` and the closing line ends to `output`, at
// `places` decimal places. Returns 0, or the status the run must end with when
// memory for the percentage table ran out.
int write_percentage_report(MatrixTable& table, int places, DosTextInput& input,
                            DosTextOutput& output, std::ostream& err);

struct ReportOutcome {
    bool written = false;
    int fatal_status = 0; // when not 0, the run ends with it
};

// Writes the report through `output` into a new file that replaces `path` only
// once it is complete, after the replacement warning on `out` when an entry of
// that name exists. When it cannot be written, writes the message naming
// `path`, `matrix_file` and the reason to `err`, and leaves any earlier entry
// of that name as it was.
ReportOutcome write_percentage_file(const std::string& path, std::string_view matrix_file,
                                    MatrixTable& table, int places, DosTextInput& input,
                                    DosTextOutput& output, std::ostream& err, std::ostream& out);

} // namespace rowshare
