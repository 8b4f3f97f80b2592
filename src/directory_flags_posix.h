// How the POSIX files of the tool open a directory only to name it: as a
// path (O_PATH), which needs no permission to read it, where the system has
// that; else for reading.
#pragma once

#include <fcntl.h>

namespace rowshare {

#ifdef O_PATH
constexpr int directory_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int directory_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

} // namespace rowshare
