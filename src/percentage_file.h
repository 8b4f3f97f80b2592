// The percentage file on disk: the replacement warning, and the writing of
// the report into a file that replaces the entry of its name only once it is
// complete.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "matrix_table.h"
#include "outcome.h"
#include "replacement_file.h"

namespace rowshare {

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
