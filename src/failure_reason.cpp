/*
 * Turns an error number into message text by searching a fixed table in order, and falls back on
 * the C library's own wording for a number the table lacks.
 */
#include "failure_reason.h"

#include <cerrno>
#include <cstring>

namespace rowshare {

namespace {

struct Reason {
    // An errno value, which is positive, or one of the header's negative codes, so the two kinds
    // cannot collide in one table.
    int error;
    const char* text;
};

// The tool's own words, so that a Windows build (whose C library words errors
// otherwise) writes the same message as a Linux one.
constexpr Reason reasons[] = {
    {not_a_regular_file, "Not a regular file"},
    {a_device, "a device, not a file"},
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {EIO, "Input/output error"},
    {EBADF, "Bad file descriptor"},
    {EAGAIN, "Resource temporarily unavailable"},
    {ENOMEM, "Cannot allocate memory"},
    {EACCES, "Permission denied"},
    {EBUSY, "Device or resource busy"},
    {EEXIST, "File exists"},
    {EXDEV, "Invalid cross-device link"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EINVAL, "Invalid argument"},
    {ENFILE, "Too many open files in system"},
    {EMFILE, "Too many open files"},
    {ETXTBSY, "Text file busy"},
    {EFBIG, "File too large"},
    {ENOSPC, "No space left on device"},
    {EROFS, "Read-only file system"},
    {EMLINK, "Too many links"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {ENOTSUP, "Operation not supported"},
    {disk_quota_exceeded, "Disk quota exceeded"},
#if defined(EOPNOTSUPP) && EOPNOTSUPP != ENOTSUP
    {EOPNOTSUPP, "Operation not supported"},
#endif
};

} // namespace

// The caller must not free the result. A text from the table lasts as long as the program, but one
// from strerror may be overwritten by a later strerror call, so use or copy it first.
const char* failure_reason(int error) {
    for (const Reason& reason : reasons)
        if (reason.error == error)
            return reason.text;
    // The header's own codes must all have table entries, since strerror knows nothing of them:
    // a_device (-3) is matched above and gives "a device, not a file".
    return std::strerror(error);
}

} // namespace rowshare
