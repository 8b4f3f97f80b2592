/*
 * Reads, writes and closes descriptors through one set of functions, whose Windows or POSIX bodies
 * are chosen at compile time. Failures show in the return value, with the reason left in errno.
 */
#include "descriptor.h"

#include <cerrno>

#ifdef _WIN32
#include <io.h>
#include <windows.h>

#include "failure_reason.h"
#else
#include <unistd.h>
#endif

namespace rowshare {

long read_some(int descriptor, void* into, std::size_t size) {
#ifdef _WIN32
    return ::_read(descriptor, into, static_cast<unsigned>(size));
#else
    long got;
    // A signal that arrives before any byte is read gives EINTR, and the read is repeated; a short
    // count is returned as it is.
    do
        got = static_cast<long>(::read(descriptor, into, size));
    while (got < 0 && errno == EINTR);
    return got;
#endif
}

bool write_all(int descriptor, const char* bytes, std::size_t size) {
#ifdef _WIN32
    // Straight to the system, whose error the C library would not always
    // pass on (a full disk).
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
    while (size > 0) {
        DWORD sent = 0;
        // WriteFile counts in 32 bits, so 2.5 GiB goes out in pieces of at most 1, 1 and 0.5 GiB.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        if (!::WriteFile(handle, bytes, chunk, &sent, nullptr) || sent == 0) {
            errno = sent == 0 && ::GetLastError() == ERROR_SUCCESS
                        ? EIO
                        : errno_of_windows_error(::GetLastError());
            return false;
        }
        bytes += sent;
        size -= sent;
    }
    return true;
#else
    while (size > 0) {
        const ssize_t sent = ::write(descriptor, bytes, size);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0) {
            // A write that returns 0 sets no errno of its own, so EIO gives the caller a reason.
            if (sent == 0)
                errno = EIO;
            return false;
        }
        // The system may take only part of the bytes; the loop goes on with the rest.
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
#endif
}

int close_descriptor(int descriptor) {
#ifdef _WIN32
    return ::_close(descriptor);
#else
    return ::close(descriptor);
#endif
}

} // namespace rowshare
