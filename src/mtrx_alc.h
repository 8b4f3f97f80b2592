// mtrx_alc, the matrix allocated: the percentage table, an index of row
// pointers, each row a separate array of doubles, all released together.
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

// Allocates `table` with `row_count` rows of `column_count` doubles, left
// uncleared. Returns 0, or, when memory runs out, the exit status the run must
// end with (exit_status::out_of_memory for the index of rows,
// exit_status::out_of_memory_for_row for a row) after writing
// "\nERROR in allocating matrix of doubles" to `err`.
int dmatrix(int row_count, int column_count, PercentageTable& table, std::ostream& err);

} // namespace rowshare
