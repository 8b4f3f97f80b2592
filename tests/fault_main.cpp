// The tool with faults injected on request, for the tests. Built for the tests
// only and never installed; users have no way to reach these switches.
//   ROWSHARE_FAIL_ALLOCATION=N  the Nth allocation of the percentage table
//                               fails (1 is the row index, 2 the first row...)
//   ROWSHARE_FAIL_NEW=N         the Nth operator new after main starts throws
//   ROWSHARE_NO_UNNAMED_FILES=1 files are never made without a name, as on
//                               file systems that cannot make them
//   ROWSHARE_FAIL_ACL=1         putting an ACL on a new file fails
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

#include "failing_allocator.h"
#include "mtrx_alc.h"
#include "process_start.h"
#include "replacement_file.h"
#include "rowshare.h"

namespace {

long news_until_failure = 0; // 0: none fails

#ifndef _WIN32
int failing_acl_setter(int, const char* name, const void*, std::size_t, int) {
    if (std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = ENOTSUP;
        return -1;
    }
    return 0;
}
#endif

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
    if (std::getenv("ROWSHARE_NO_UNNAMED_FILES") != nullptr)
        rowshare::allow_unnamed_files(false);
#ifndef _WIN32
    if (std::getenv("ROWSHARE_FAIL_ACL") != nullptr)
        rowshare::replace_attribute_setter(&failing_acl_setter);
#endif
    if (const char* failing = std::getenv("ROWSHARE_FAIL_NEW"))
        news_until_failure = std::atol(failing);
    rowshare::prepare_process();
    return rowshare::run(argc, argv, std::cerr, std::cout);
}
