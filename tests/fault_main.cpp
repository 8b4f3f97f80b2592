// The tool with faults injected on request, for the tests. Built for the tests
// only and never installed; users have no way to reach these switches.
//   ROWSHARE_FAIL_ALLOCATION=N  the Nth allocation of the percentage table
//                               fails (1 is the row index, 2 the first row...)
//   ROWSHARE_FAIL_NEW=N         the Nth operator new after main starts throws
//   ROWSHARE_BLOCK_SIZE=N       matrix files are read N bytes at a time
// and, on POSIX systems, the system calls' faults of fault_seams.h.
#include <cstdlib>
#include <new>

#include "failing_allocator.h"
#include "fault_seams.h"
#include "mtrx_alc.h"
#include "rowshare.h"

namespace {

long news_until_failure = 0; // 0: none fails

} // namespace

void* operator new(std::size_t size) {
    if (news_until_failure > 0 && --news_until_failure == 0)
        throw std::bad_alloc();
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

int main(int argc, char** argv) {
    if (const char* failing = std::getenv("ROWSHARE_FAIL_ALLOCATION")) {
        test::allocations_until_failure = std::atol(failing);
        rowshare::replace_allocator(&test::failing_allocator);
    }
    std::size_t block_size = rowshare::DosTextInput::default_block_size;
    if (const char* size = std::getenv("ROWSHARE_BLOCK_SIZE"))
        block_size = static_cast<std::size_t>(std::atol(size));
    test::set_up_system_faults();
    if (const char* failing = std::getenv("ROWSHARE_FAIL_NEW"))
        news_until_failure = std::atol(failing);
    // The tool's own body, as main runs it.
    return rowshare::run_program(argc, argv, block_size);
}
