#include "process_start.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include "directory_flags_posix.h"
#include "temporary_cleanup.h"

namespace rowshare {

namespace {

// Holds a closed standard descriptor open for reading only, so that writing a
// message to it fails as it would have. Where /dev/null cannot be opened (a
// chroot without /dev), the root directory can: as a path, which needs no
// permission at all.
void hold_if_closed(int descriptor) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
        return;
    int held = ::open("/dev/null", O_RDONLY);
    if (held < 0)
        held = ::open("/", directory_flags & ~O_CLOEXEC);
    if (held >= 0 && held != descriptor) {
        ::dup2(held, descriptor);
        ::close(held);
    }
}

} // namespace

void prepare_process() {
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
        hold_if_closed(descriptor);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    remove_temporary_file_on_fatal_signals();
}

struct CommandLine::Kept {};

CommandLine::CommandLine(int argc, const char* const* argv) : count_(argc), vector_(argv) {}

CommandLine::~CommandLine() = default;

} // namespace rowshare
