// Descriptors on POSIX systems: the system's own calls, tried again when a
// signal interrupts them.
#include "descriptor.h"

#include <cerrno>
#include <unistd.h>

namespace rowshare {

long read_some(int descriptor, void* into, std::size_t size) {
    long got;
    do
        got = static_cast<long>(::read(descriptor, into, size));
    while (got < 0 && errno == EINTR);
    return got;
}

long read_some_at(int descriptor, void* into, std::size_t size, std::uint64_t offset) {
    long got;
    do
        got = static_cast<long>(::pread(descriptor, into, size, static_cast<off_t>(offset)));
    while (got < 0 && errno == EINTR);
    return got;
}

// Seeking by 0 from the current position moves nothing and returns where it stands; a pipe has no
// position, so the call fails with ESPIPE.
std::int64_t file_offset(int descriptor) {
    return static_cast<std::int64_t>(::lseek(descriptor, 0, SEEK_CUR));
}

bool write_all(int descriptor, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::write(descriptor, bytes, size);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            // A write that returns 0 sets no errno, so one is given here for the caller to report.
            if (sent == 0)
                errno = EIO;
            return false;
        }
        // A write may take only part: of 10 bytes with 4 sent, the next round starts at the fifth
        // with 6 left.
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

int close_descriptor(int descriptor) {
    // Not tried again on EINTR: Linux has freed the number by then, and another thread may already
    // have it for a new file.
    return ::close(descriptor);
}

} // namespace rowshare
