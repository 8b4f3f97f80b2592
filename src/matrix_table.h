// The in-memory record of the matrix file being processed. One table serves the
// whole run; it is emptied (row_count and column_count set to 0) at the start of
// every file, and only the current file's rows and columns are ever read.
#pragma once

#include <array>
#include <cstdint>

#include "mtrx_alc.h"

namespace rowshare {

constexpr int max_responses = 30;
constexpr int max_names = max_responses + 1; // the response columns and the total column
constexpr int max_rows = 310;
constexpr int max_name_length = 21;
constexpr int max_line_length = 683;

using Name = std::array<char, max_name_length + 1>;

struct MatrixTable {
    std::array<char, max_line_length + 1> line_buffer;
    std::array<char*, max_names> column_names;
    int column_count = 0;
    std::array<Name, max_rows + 1> row_names;
    // The length of each data row's name, set as the name is read.
    std::array<std::uint8_t, max_rows> row_name_lengths;
    int row_count = 0;
    std::array<std::array<std::int32_t, max_names>, max_rows + 1> counts;
    std::array<std::int32_t, max_rows> row_totals;
    std::array<std::int32_t, max_responses> column_totals;
    std::int32_t grand_total;
    // Whether each data row's counts were all read as digits alone, as the
    // usual rows are, and so are 0 or more: each count's share of its row's
    // total is then 0 to 100. False where the row was read otherwise.
    std::array<bool, max_rows> counts_unsigned{};
    // The sums of the counts are the totals check's (totals_check.h).
    // Allocated for the first report, and again only for one that needs
    // more rows or columns (mtrx_alc.h).
    PercentageTable percentages;

    void clear() {
        column_count = 0;
        row_count = 0;
    }
};

} // namespace rowshare
