// What a run of the tool on one matrix file may leave: the messages it may
// write and the form its percentage file must have. Used by the tests and the
// fuzz targets alike.
#pragma once

#include <string>

namespace check {

// True when `message` is one of the tool's own messages for a matrix file
// named `file` that is refused: a single message, or the column-line reader's
// message followed by the loading error.
bool is_refusal_message(const std::string& message, const std::string& file);

// The fault in `err` and `status` of a run on the one matrix file `file`,
// or "" when they are what a conversion (status 0) or a refusal (status 1)
// writes.
std::string fault_in_single_file_run(const std::string& err, int status, const std::string& file);

// The detail lines (--explain) at the end of `err`, the messages of a run on
// the one matrix file `file`, before its continue notice; "" when there are
// none. They are taken out of `err`.
std::string take_details(std::string& err, const std::string& file);

// The fault in detail lines of the matrix file `file`, whose bytes are
// `matrix`, or "": each line names the file, and each line and column it
// gives is in the text as read (CRs dropped, up to a Ctrl-Z) and points at
// the start of what it speaks of: the invalid token it quotes, the written
// total it gives, the row name, the token TOTAL, or the Ctrl-Z byte.
std::string fault_in_details(const std::string& details, const std::string& matrix,
                             const std::string& file);

// The fault in the bytes of a percentage file, or "": DOS text that ends with
// an empty line, and whose heading ends with the totals caption.
std::string fault_in_report(const std::string& report);

} // namespace check
