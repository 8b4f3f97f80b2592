// mtrx_alc, the matrix allocated: the percentage table, an index of row
// pointers, each row a separate array of doubles, all released together. One
// table serves the run: it is allocated again only for a file that needs
// more rows or columns than it holds.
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
    int row_count_ = 0;    // rows allocated
    int column_count_ = 0; // the columns of each
};

// Makes `table` hold at least `row_count` rows of `column_count` doubles,
// left uncleared: where it holds fewer, it is released and allocated again,
// the index of rows first, then each row, with the most rows and the most
// columns it has been asked for. Returns 0, or, when memory runs out, the
// exit status the run must end with (exit_status::out_of_memory for the index
// of rows, exit_status::out_of_memory_for_row for a row) after writing
// "\nERROR in allocating matrix of doubles" to `err`.
int dmatrix(int row_count, int column_count, PercentageTable& table, std::ostream& err);

} // namespace rowshare
