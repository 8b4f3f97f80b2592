// The totals check: the row, column and grand totals recomputed from the
// counts and compared with the totals written in the matrix file.
#pragma once

#include <ostream>
#include <string_view>

#include "explanation.h"
#include "matrix_table.h"

namespace rowshare {

// Recomputes the row, column and grand totals from the counts and compares them
// with the totals written in the file. When any differs, writes its message,
// naming `file_name`, to `err` and returns false; with an `explanation`
// (--explain) it also says which totals differ, and where they stand.
bool check_totals(MatrixTable& table, std::string_view file_name, std::ostream& err,
                  Explanation* explanation = nullptr);

} // namespace rowshare
