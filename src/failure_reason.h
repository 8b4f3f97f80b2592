// Why a file could not be written, in words: the text that ends the tool's
// write message. Both builds give the same words for the same failure.
#pragma once

#include <cerrno>

namespace rowshare {

// Not an errno value: the entry of the percentage file's name is a FIFO, a
// socket or a device, which the tool does not replace.
constexpr int not_a_regular_file = -1;
// Not an errno value: the matrix file named is a character or block device,
// which the tool does not read (a terminal, or /dev/zero, which never ends).
constexpr int a_device = -3;
// The quota error, which not every C library names.
#ifdef EDQUOT
constexpr int disk_quota_exceeded = EDQUOT;
#else
constexpr int disk_quota_exceeded = -2;
#endif

// The text for an errno value (as the C library of Linux words it, for the
// errors a file can meet), or for not_a_regular_file or a_device.
const char* failure_reason(int error);

} // namespace rowshare
