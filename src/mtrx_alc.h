// The percentage table: an index of row pointers, each row a separate array of
// doubles, all released together.
#pragma once

#include <cstddef>
#include <ostream>

namespace rowshare {

class PercentageTable {
  public:
    PercentageTable() = default;
    PercentageTable(const PercentageTable&) = delete;
    PercentageTable& operator=(const PercentageTable&) = delete;
    ~PercentageTable() { release(); }

    double* operator[](int row) const { return rows_[row]; }
    void release();

  private:
    friend int dmatrix(int row_count, int column_count, PercentageTable& table, std::ostream& err);

    double** rows_ = nullptr;
    int row_count_ = 0;
};

// Exit statuses of a run that ran out of memory for the percentage table.
constexpr int status_no_memory_for_index = -101;
constexpr int status_no_memory_for_row = -102;

// Allocates `table` with `row_count` rows of `column_count` doubles, left
// uncleared. Returns 0, or, when memory runs out, one of the statuses above after
// writing "\nERROR in allocating matrix of doubles" to `err`; the run must then
// end with that status.
int dmatrix(int row_count, int column_count, PercentageTable& table, std::ostream& err);

} // namespace rowshare
