// The totals check: the row, column and grand totals recomputed from the
// counts and compared with the totals written in the matrix file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "matrix_reader.h"
#include "matrix_table.h"
#include "refusal.h"

namespace rowshare {

// Sums of the counts, which the report divides by and writes. They are 64
// bits wide so that no sum can wrap; a sum that leaves the 32-bit range can
// never agree with a total in the file.
struct ComputedTotals {
    std::array<std::int64_t, max_rows> computed_row_totals;
    std::array<std::int64_t, max_responses> computed_column_totals;
    std::int64_t computed_grand_total;
};

// Recomputes the row, column and grand totals of `matrix` into `totals` and
// compares them with the totals written in the file. When any differs, says
// so in `refusal`, naming `file_name`, and returns false; while explaining
// (the matrix has its places) it also says which totals differ, and where
// they stand.
bool check_totals(const Matrix& matrix, std::string_view file_name, ComputedTotals& totals,
                  Refusal& refusal);

} // namespace rowshare
