// The system calls of the fault program, wrapped by the linker (--wrap=NAME
// sends the tool's calls of NAME to __wrap_NAME, and __real_NAME reaches the
// system's own): each fails, or does more, where a switch of fault_seams.h
// asks for it.
#include "fault_seams.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/types.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

extern "C" {
ssize_t __real_read(int descriptor, void* into, std::size_t size);
ssize_t __real_pread(int descriptor, void* into, std::size_t size, off_t offset);
int __real_openat(int directory, const char* path, int flags, ...);
int __real_fsetxattr(int descriptor, const char* name, const void* value, std::size_t size,
                     int flags);
int __real_fsync(int descriptor);
int __real_linkat(int from_directory, const char* from, int to_directory, const char* to,
                  int flags);
int __real_renameat(int from_directory, const char* from, int to_directory, const char* to);
int __real_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                     unsigned flags);
int __real_close(int descriptor);
ssize_t __real_llistxattr(const char* path, char* list, std::size_t size);
}

namespace {

// Until set_up_system_faults() has run, these values let each call through unchanged.
bool no_unnamed_files = false;
bool acl_fails = false;
// A count of 3 lets two calls pass, fails the third and then rests at 0, so later calls pass
// again. read_fails is shared by read and pread, and rename_fails by renameat and renameat2.
test::Countdown read_fails, fsync_fails, link_fails, rename_fails, close_fails, stack_overflows;
const char* swapped_in = nullptr;
const char* exchanged_with = nullptr;
const char* swapped_before_open = nullptr;
int signal_after_link = 0;

// Gives the -1 with errno set by which system calls report failure; the wrappers that return
// ssize_t widen it to the same -1.
int fail_with(int error) {
    errno = error;
    return -1;
}

// Deep enough for any stack: each call keeps a kilobyte of its own.
[[gnu::noinline]] int overflow_the_stack(int depth) {
    // Volatile, so that the compiler must keep the array and each call really uses up stack.
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth == INT_MAX)
        return frame[0];
    // The addition after the call keeps this from being a tail call, which could be turned into a
    // loop that takes no more stack.
    return overflow_the_stack(depth + 1) + frame[0];
}

// Ends the process at once, without exit handlers or static destructors, so that the tool never
// runs with its root or user half changed.
[[noreturn]] void cannot_set_up(const char* what) {
    std::perror(what);
    std::_Exit(124);
}

// ROWSHARE_BECOME is looked at only when ROWSHARE_CHROOT is set. The chdir has to follow the
// chroot: the working directory would otherwise stay outside the new root, and relative paths with
// it.
void change_root() {
    const char* root = std::getenv("ROWSHARE_CHROOT");
    if (root == nullptr)
        return;
    if (::chroot(root) != 0 || ::chdir("/") != 0)
        cannot_set_up("chroot");
    if (const char* id = std::getenv("ROWSHARE_BECOME")) {
        const auto user = static_cast<uid_t>(std::atol(id));
        // The user ID goes last, since giving up root also gives up the right to change groups.
        // The one number serves as both user and group ID.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0)
            cannot_set_up("setuid");
    }
}

} // namespace

namespace test {

void set_up_system_faults() {
    // For this switch and the next, being set is enough: the value is not looked at.
    no_unnamed_files = std::getenv("ROWSHARE_NO_UNNAMED_FILES") != nullptr;
    acl_fails = std::getenv("ROWSHARE_FAIL_ACL") != nullptr;
    read_fails.set("ROWSHARE_FAIL_READ");
    fsync_fails.set("ROWSHARE_FAIL_FSYNC");
    link_fails.set("ROWSHARE_FAIL_LINK");
    rename_fails.set("ROWSHARE_FAIL_RENAME");
    close_fails.set("ROWSHARE_FAIL_CLOSE");
    stack_overflows.set("ROWSHARE_OVERFLOW_STACK_AT_READ");
    swapped_in = std::getenv("ROWSHARE_SWAP_DURING_EXAMINATION");
    exchanged_with = std::getenv("ROWSHARE_CHANGE_DURING_EXAMINATION");
    swapped_before_open = std::getenv("ROWSHARE_SWAP_BEFORE_OPEN");
    if (const char* signal_number = std::getenv("ROWSHARE_SIGNAL_AFTER_LINK"))
        signal_after_link = std::atoi(signal_number);
    // Paths kept from the switches above are used only later, by the wrappers, and so are resolved
    // inside the new root.
    change_root();
}

} // namespace test

extern "C" {

ssize_t __wrap_read(int descriptor, void* into, std::size_t size) {
    // Tested before read_fails, so a read that overflows the stack takes nothing from that count.
    // Only read counts here; pread does not.
    if (stack_overflows.fails_now())
        return overflow_the_stack(0);
    if (read_fails.fails_now())
        return fail_with(EIO);
    return __real_read(descriptor, into, size);
}

// A read at an offset counts as a read.
ssize_t __wrap_pread(int descriptor, void* into, std::size_t size, off_t offset) {
    if (read_fails.fails_now())
        return fail_with(EIO);
    return __real_pread(descriptor, into, size, offset);
}

int __wrap_openat(int directory, const char* path, int flags, ...) {
    mode_t mode = 0;
    // The mode argument exists only with these flags, and reading it without them would be
    // undefined. O_TMPFILE contains the bit of O_DIRECTORY, so the whole mask is compared: a plain
    // open of a directory must not match.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (no_unnamed_files && (flags & O_TMPFILE) == O_TMPFILE)
        return fail_with(EOPNOTSUPP);
    // The matrix file alone is opened with O_NOCTTY.
    if ((flags & O_NOCTTY) != 0) {
        // The exchange clears the path, so the swap is tried once, even if it fails; the open then
        // goes on all the same. The real renameat is called so that the swap takes nothing from
        // rename_fails.
        if (const char* source = std::exchange(swapped_before_open, nullptr);
            source != nullptr && __real_renameat(AT_FDCWD, source, directory, path) != 0)
            std::perror("the swap before the open");
    }
    return __real_openat(directory, path, flags, mode);
}

int __wrap_fsetxattr(int descriptor, const char* name, const void* value, std::size_t size,
                     int flags) {
    // Only this attribute is refused; others are still set.
    if (acl_fails && std::strcmp(name, "system.posix_acl_access") == 0)
        return fail_with(ENOTSUP);
    return __real_fsetxattr(descriptor, name, value, size, flags);
}

int __wrap_fsync(int descriptor) {
    return fsync_fails.fails_now() ? fail_with(EIO) : __real_fsync(descriptor);
}

int __wrap_linkat(int from_directory, const char* from, int to_directory, const char* to,
                  int flags) {
    // Fails before the real call, so no link is made.
    if (link_fails.fails_now())
        return fail_with(EIO);
    const int linked = __real_linkat(from_directory, from, to_directory, to, flags);
    // Sent to the process, as a signal from outside comes: a commit in flight
    // makes its links in a thread that holds such signals back.
    if (linked == 0 && signal_after_link != 0)
        ::kill(::getpid(), signal_after_link);
    return linked;
}

int __wrap_renameat(int from_directory, const char* from, int to_directory, const char* to) {
    if (rename_fails.fails_now())
        return fail_with(EIO);
    return __real_renameat(from_directory, from, to_directory, to);
}

int __wrap_renameat2(int from_directory, const char* from, int to_directory, const char* to,
                     unsigned flags) {
    // Counts together with renameat: with N at 2, one renameat followed by one renameat2 fails the
    // second.
    if (rename_fails.fails_now())
        return fail_with(EIO);
    return __real_renameat2(from_directory, from, to_directory, to, flags);
}

int __wrap_close(int descriptor) {
    // The flags are asked for before the close, while the descriptor still names the file.
    const int flags = ::fcntl(descriptor, F_GETFL);
    const bool for_writing = flags != -1 && (flags & O_ACCMODE) == O_WRONLY;
    const int closed = __real_close(descriptor);
    // The count is tested last, so only successful closes of write-only files lower it: with a
    // count of 1, closing a file open for reading leaves it at 1.
    if (closed == 0 && for_writing && close_fails.fails_now())
        return fail_with(EIO);
    return closed;
}

ssize_t __wrap_llistxattr(const char* path, char* list, std::size_t size) {
    // Done once, before the real listing, which therefore already sees the new entry.
    if (const char* source = std::exchange(swapped_in, nullptr)) {
        if (std::rename(source, path) != 0)
            std::perror("the swap during the examination");
    }
    // The path is not cleared, so each listing exchanges the two again: the first sees the other
    // file, the second the original, and so on. Both names go on existing throughout.
    if (exchanged_with != nullptr &&
        __real_renameat2(AT_FDCWD, exchanged_with, AT_FDCWD, path, RENAME_EXCHANGE) != 0)
        std::perror("the exchange during the examination");
    return __real_llistxattr(path, list, size);
}

} // extern "C"
