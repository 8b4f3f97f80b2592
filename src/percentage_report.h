// The percentage file: every count as a percentage of its row total, the totals
// as counts, and the text that followed the matrix copied after them.
#pragma once

#include <cstdint>
#include <limits>
#include <ostream>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "matrix_table.h"
#include "outcome.h"
#include "totals_check.h"

namespace rowshare {

// The quotient is formed in the 80-bit extended type, with its 64-bit significand.
static_assert(std::numeric_limits<long double>::digits == 64);

// Count `count` as a percentage of `total`: formed in the 80-bit extended type,
// then rounded to a double. A total of 0 gives 0.
inline double percentage(std::int64_t count, std::int64_t total) {
    if (total == 0)
        return 0.0;
    const long double share =
        static_cast<long double>(count) * 100.0L / static_cast<long double>(total);
    return static_cast<double>(share);
}

// Fills row `row` of table.percentages, allocated, with each count of the
// row as a percentage of its recomputed total.
inline void compute_row_percentages(MatrixTable& table, const ComputedTotals& totals, int row) {
    double* const percentages = table.percentages[row];
    const std::int64_t total = totals.computed_row_totals[row];
    for (int j = 0; j < table.column_count; ++j)
        percentages[j] = percentage(table.counts[row][j], total);
}

// Allocates table.percentages, then writes the heading, the data rows (each
// row of the table filled from the counts and the recomputed `totals` as its
// line is made), the TOTAL line, the rest of `input` and the closing line
// ends to `output`, at `places` decimal places. Ends the run when memory for
// the percentage table runs out.
Outcome write_percentage_report(MatrixTable& table, const ComputedTotals& totals, int places,
                                DosTextInput& input, DosTextOutput& output, std::ostream& err);

} // namespace rowshare
