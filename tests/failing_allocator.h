// An allocator for the percentage table that fails on request, for the tests
// of running out of memory.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <ostream>

#include "test_hooks.h"

namespace test {

// The allocation, counted from 1, that is to fail; every other one succeeds.
inline long allocations_until_failure = 0;

inline void* failing_allocator(std::size_t size) {
    return --allocations_until_failure == 0 ? nullptr : std::malloc(size);
}

// Makes the percentage table's allocation numbered `failing` (from 1) fail,
// for the life of the object; the allocator before it comes back afterwards.
class FailingAllocations {
  public:
    explicit FailingAllocations(long failing)
        : saved_((allocations_until_failure = failing,
                  rowshare::replace_allocator(&failing_allocator))) {}
    ~FailingAllocations() { rowshare::replace_allocator(saved_); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

  private:
    rowshare::AllocateBytes saved_;
};

// Which allocation fails, and the status the run then ends with.
struct AllocationCase {
    int failing_allocation;
    int status;
};

inline void PrintTo(const AllocationCase& c, std::ostream* os) {
    *os << "allocation " << c.failing_allocation;
}

} // namespace test
