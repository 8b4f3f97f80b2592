// Descriptors on Windows: C library descriptors, read and written straight
// through the system's handles, whose errors the C library would not always
// pass on (a full disk), and which are worded through the tool's table.
#include "descriptor.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

#include "windows_support.h"

namespace rowshare {

namespace {

HANDLE handle_of(int descriptor) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor));
}

// At most this much in one call, which counts in 32 bits.
constexpr std::size_t largest_call = 0x40000000;

} // namespace

long read_some(int descriptor, void* into, std::size_t size) {
    DWORD got = 0;
    const DWORD wanted = size > largest_call ? DWORD{largest_call} : static_cast<DWORD>(size);
    if (::ReadFile(handle_of(descriptor), into, wanted, &got, nullptr))
        return static_cast<long>(got);
    const DWORD error = ::GetLastError();
    // The writing end of a pipe has closed: its end, not a failure.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF)
        return 0;
    errno = errno_of_windows_error(error);
    return -1;
}

long read_some_at(int descriptor, void* into, std::size_t size, std::uint64_t offset) {
    DWORD got = 0;
    const DWORD wanted = size > largest_call ? DWORD{largest_call} : static_cast<DWORD>(size);
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    if (::ReadFile(handle_of(descriptor), into, wanted, &got, &at))
        return static_cast<long>(got);
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF)
        return 0;
    errno = errno_of_windows_error(error);
    return -1;
}

std::int64_t file_offset(int descriptor) {
    LARGE_INTEGER at{};
    if (::SetFilePointerEx(handle_of(descriptor), LARGE_INTEGER{}, &at, FILE_CURRENT))
        return at.QuadPart;
    errno = errno_of_windows_error(::GetLastError());
    return -1;
}

bool write_all(int descriptor, const char* bytes, std::size_t size) {
    const HANDLE handle = handle_of(descriptor);
    while (size > 0) {
        DWORD sent = 0;
        const DWORD chunk = size > largest_call ? DWORD{largest_call} : static_cast<DWORD>(size);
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
}

int close_descriptor(int descriptor) {
    return ::_close(descriptor);
}

} // namespace rowshare
