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

// Fills table.percentages, allocated, with each count as a percentage of its
// row's recomputed total. Inline, as each report's hot loop.
inline void compute_percentages(MatrixTable& table, const ComputedTotals& totals) {
    for (int i = 0; i < table.row_count; ++i)
        for (int j = 0; j < table.column_count; ++j)
            table.percentages[i][j] = percentage(table.counts[i][j], totals.computed_row_totals[i]);
}

// Allocates table.percentages, then writes the heading, the data rows (each
// row of the table filled from the counts and the recomputed `totals` as its
// line is made), the TOTAL line, the rest of `input` and the closing line
// ends to `output`, at `places` decimal places. Ends the run when memory for
// the percentage table runs out.
Outcome write_percentage_report(MatrixTable& table, const ComputedTotals& totals, int places,
                                DosTextInput& input, DosTextOutput& output, std::ostream& err);

} // namespace rowshare
