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

// Where the allocator below records which allocation of the percentage table
// (counted from 1 over the whole run) the system refused, when one is.
inline void (*record_failed_allocation)(long allocation) = nullptr;
inline long allocations_made = 0;

// The system's allocator, with the first allocation it refuses recorded.
inline void* recording_allocator(std::size_t size) {
    ++allocations_made;
    void* memory = std::malloc(size);
    if (memory == nullptr && record_failed_allocation != nullptr) {
        record_failed_allocation(allocations_made);
        record_failed_allocation = nullptr;
    }
    return memory;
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
