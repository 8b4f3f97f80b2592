// The tool with faults injected on request, for the tests. Built for the tests
// only and never installed; users have no way to reach these switches.
//   ROWSHARE_FAIL_ALLOCATION=N  the Nth allocation of the percentage table
//                               fails (1 is the row index, 2 the first row...)
//   ROWSHARE_FAIL_NEW=N         the Nth operator new after main starts throws
//   ROWSHARE_FAULT_AT_NEW=N     the Nth operator new after main starts throws
//                               what is not bad_alloc: a fault of the tool
//   ROWSHARE_BLOCK_SIZE=N       matrix files are read N bytes at a time
//   ROWSHARE_COMMITS_IN_FLIGHT=N  at most N reports commit in flight; without
//                               it each commits in its turn, so that the
//                               Nth call a switch counts is the same each run
//   ROWSHARE_TELL_FAILED_ALLOCATION=PATH
//                               the number of the percentage table's
//                               allocation that the system refuses (from 1,
//                               over the whole run) is written to PATH
// and, on POSIX systems, the system calls' faults of fault_seams.h.
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "failing_allocator.h"
#include "fault_seams.h"
#include "mtrx_alc.h"
#include "rowshare.h"
#include "test_hooks.h"

namespace {

long news_until_failure = 0;   // 0: none fails
bool fault_not_memory = false; // the failing new throws a runtime_error

const char* failed_allocation_record = nullptr;

// Written without taking memory: memory has just run out.
void record(long allocation) {
    char digits[24];
    int length = 0;
    for (long rest = allocation; rest > 0 || length == 0; rest /= 10)
        digits[length++] = static_cast<char>('0' + rest % 10);
    char text[24];
    for (int i = 0; i < length; ++i)
        text[i] = digits[length - 1 - i];
    const int file = ::open(failed_allocation_record, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return;
    [[maybe_unused]] const auto written = ::write(file, text, static_cast<unsigned>(length));
    ::close(file);
}

} // namespace

void* operator new(std::size_t size) {
    if (news_until_failure > 0 && --news_until_failure == 0) {
        if (fault_not_memory)
            throw std::runtime_error("a fault injected by the test");
        throw std::bad_alloc();
    }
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
    if (const char* record_to = std::getenv("ROWSHARE_TELL_FAILED_ALLOCATION")) {
        failed_allocation_record = record_to;
        test::record_failed_allocation = &record;
        rowshare::replace_allocator(&test::recording_allocator);
    }
    std::size_t block_size = rowshare::DosTextInput::default_block_size;
    if (const char* size = std::getenv("ROWSHARE_BLOCK_SIZE"))
        block_size = static_cast<std::size_t>(std::atol(size));
    test::set_up_system_faults();
    const char* in_flight = std::getenv("ROWSHARE_COMMITS_IN_FLIGHT");
    rowshare::set_most_commits_in_flight(in_flight != nullptr ? std::atoi(in_flight) : 0);
    if (const char* failing = std::getenv("ROWSHARE_FAIL_NEW"))
        news_until_failure = std::atol(failing);
    if (const char* faulting = std::getenv("ROWSHARE_FAULT_AT_NEW")) {
        news_until_failure = std::atol(faulting);
        fault_not_memory = true;
    }
    // The tool's own body, as main runs it.
    return rowshare::run_program(argc, argv, block_size);
}
