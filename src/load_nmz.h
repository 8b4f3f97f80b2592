// load_nmz, the names loaded: the column name line, the first line of a
// matrix file that holds anything but white space, split into names at blanks
// and tabs.
#pragma once

#include <array>
#include <ostream>

#include "dos_text_input.h"
#include "matrix_table.h"

namespace rowshare {

// The length of `text` when every character of it is white space, otherwise 0
// (so 0 for the empty text).
int str_isspace(const char* text);

// Skips empty and blank lines, reads the first other line into `line_buffer` and
// splits it in place into names, each cut to 21 characters. The names go into
// `names` from entry `*name_count` on (at most 31 are stored) and `*name_count`
// grows by one for every name on the line. With `check_duplicates` non-zero, a
// name equal in its first 21 characters to one stored before it, and not
// beginning with "*", is refused. Returns 0 (also when the input holds no name),
// or -1 after writing its message to `err` for a duplicate name or a line too
// long for the buffer. Where a read of `input` has failed, what it says is of
// what was read: the caller decides. Where `input` has a record
// (reading_record.h), what was read goes into it.
int load_names(std::array<char, max_line_length + 1>& line_buffer, DosTextInput& input,
               std::array<char*, max_names>& names, int* name_count, const char* list_label,
               int check_duplicates, std::ostream& err);

} // namespace rowshare
