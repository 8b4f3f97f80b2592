/*
 * Allocates and frees the percentage table through a replaceable allocator shared by the whole
 * program. dmatrix() keeps a table that is big enough and otherwise releases it before allocating,
 * so row pointers taken earlier then dangle and the old values are lost.
 */
#include "mtrx_alc.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "exit_status.h"
#include "message.h"
#include "test_hooks.h"

namespace rowshare {

namespace {
AllocateBytes current_allocator = &std::malloc;
} // namespace

// A null argument restores malloc. Whatever the allocator returns goes to std::free in release(),
// so it must be memory that free accepts.
AllocateBytes replace_allocator(AllocateBytes allocate) {
    return std::exchange(current_allocator, allocate ? allocate : &std::malloc);
}

void PercentageTable::release() {
    if (rows_ == nullptr)
        return;
    for (int row = 0; row < row_count_; ++row)
        std::free(rows_[row]);
    std::free(rows_);
    rows_ = nullptr;
    row_count_ = 0;
    column_count_ = 0;
}

namespace {
constexpr const char* allocation_message = "\nERROR in allocating matrix of doubles";

template <typename T> T* allocate_array(int count) {
    return static_cast<T*>(current_allocator(sizeof(T) * static_cast<std::size_t>(count)));
}
} // namespace

int dmatrix(int row_count, int column_count, PercentageTable& table, std::ostream& err) {
    if (row_count <= table.row_count_ && column_count <= table.column_count_)
        return 0;
    // Taken before release() zeroes the counts. A 10 by 3 table asked for 4 by 8 becomes 10 by 8.
    const int rows = std::max(row_count, table.row_count_);
    const int columns = std::max(column_count, table.column_count_);
    table.release();
    table.rows_ = allocate_array<double*>(rows);
    if (table.rows_ == nullptr) {
        write_message(err, {allocation_message});
        return exit_status::out_of_memory;
    }
    table.column_count_ = columns;
    for (int row = 0; row < rows; ++row) {
        table.rows_[row] = allocate_array<double>(columns);
        if (table.rows_[row] == nullptr) {
            write_message(err, {allocation_message});
            return exit_status::out_of_memory_for_row;
        }
        // Counted only once allocated: if the fourth row fails, release() frees just three.
        table.row_count_ = row + 1;
    }
    return 0;
}

} // namespace rowshare
