// The tool with the percentage table's allocator replaced: the allocation
// numbered by ROWSHARE_FAIL_ALLOCATION (1 is the row index, 2 the first row,
// and so on) fails. Built for the tests only; users have no way to reach it.
#include <cstdlib>
#include <iostream>

#include "failing_allocator.h"
#include "mtrx_alc.h"
#include "rowshare.h"

int main(int argc, char** argv) {
    if (const char* failing = std::getenv("ROWSHARE_FAIL_ALLOCATION")) {
        test::allocations_until_failure = std::atol(failing);
        rowshare::replace_allocator(&test::failing_allocator);
    }
    return rowshare::run(argc, argv, std::cerr, std::cout);
}
