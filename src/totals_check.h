// Before a percentage file is written: the checks that keep the matrix file and
// any earlier percentage file safe, and the comparison of the totals.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "matrix_table.h"

namespace rowshare {

// True when `percentage_path` names the matrix file itself: the same file on
// disk, through a link or a file system that ignores letter case.
bool percentage_file_is_matrix_file(std::string_view matrix_file,
                                    const std::string& percentage_path);

// Writes "\nWARNING: File %s will be replaced" to `out`: an entry of that name
// exists, a file, a directory or a link.
void warn_replacing(const std::string& percentage_path, std::ostream& out);

// Recomputes the row, column and grand totals from the counts and compares them
// with the totals written in the file. When any differs, writes its message,
// naming `file_name`, to `err` and returns false.
bool check_totals(MatrixTable& table, std::string_view file_name, std::ostream& err);

} // namespace rowshare
