// The percentage file on disk, and the totals check that comes before it: the
// checks that keep the matrix file and any earlier percentage file safe, the
// comparison of the totals, the replacement warning, and the writing of the
// report into a file that replaces the old one only once it is complete.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "explanation.h"
#include "matrix_table.h"
#include "outcome.h"
#include "replacement_file.h"

namespace rowshare {

// Recomputes the row, column and grand totals from the counts and compares them
// with the totals written in the file. When any differs, writes its message,
// naming `file_name`, to `err` and returns false; with an `explanation`
// (--explain) it also says which totals differ, and where they stand.
bool check_totals(MatrixTable& table, std::string_view file_name, std::ostream& err,
                  Explanation* explanation = nullptr);

// Writes "\nWARNING: File %s will be replaced" to `out`: an entry of that name
// exists, a file, a directory or a link.
void warn_replacing(const std::string& percentage_path, std::ostream& out);

// Writes the report through `output` into `file`, which replaces the entry of
// its name (the percentage file `path`) only once it is complete, after the
// replacement warning on `out` when an entry of that name exists. When it
// cannot be written, writes the message naming `path`, `matrix_file` and the
// reason to `err`, and leaves any earlier entry of that name as it was; so it
// does, but writing nothing, when a read of `input` fails. Ends the run when
// memory for the percentage table runs out.
Outcome write_percentage_file(ReplacementFile& file, const std::string& path,
                              std::string_view matrix_file, MatrixTable& table, int places,
                              DosTextInput& input, DosTextOutput& output, std::ostream& err,
                              std::ostream& out);

} // namespace rowshare
