// The matrix body: data rows (name, one count per response column, row total)
// up to the token "TOTAL", then the TOTAL row (column totals, grand total).
#pragma once

#include <ostream>
#include <string_view>

#include "dos_text_input.h"
#include "matrix_table.h"

namespace rowshare {

// Reads the body into `table`, whose column_count holds the number of response
// columns, and leaves `input` right after the last digit of the grand total.
// On failure writes one message, naming `file_name`, to `err` and returns false.
// Where a read of `input` failed, what it says is of what was read: the caller
// decides. Where `input` has a record (reading_record.h), what was read goes
// into it.
bool load_matrix_body(DosTextInput& input, MatrixTable& table, std::string_view file_name,
                      std::ostream& err);

} // namespace rowshare
