// The tool with the percentage table's allocator replaced: the allocation
// numbered by ROWSHARE_FAIL_ALLOCATION (1 is the row index, 2 the first row,
// and so on) fails. Built for the tests only; users have no way to reach it.
#include <cstdlib>
#include <iostream>

#include "mtrx_alc.h"
#include "rowshare.h"

namespace {

long allocations_until_failure = 0;

void* failing_allocator(std::size_t size) {
    return --allocations_until_failure == 0 ? nullptr : std::malloc(size);
}

} // namespace

int main(int argc, char** argv) {
    if (const char* failing = std::getenv("ROWSHARE_FAIL_ALLOCATION")) {
        allocations_until_failure = std::atol(failing);
        rowshare::replace_allocator(&failing_allocator);
    }
    return rowshare::run(argc, argv, std::cerr, std::cout);
}
