/*
 * Passes text through as unchanged bytes and asks the system whether a standard stream's
 * descriptor is a terminal.
 */
#include "console.h"

#include <iostream>
#include <unistd.h>

namespace rowshare {

bool is_terminal(const std::ostream& stream) {
    // Streams are compared by address; any other stream gets -1, which never reaches isatty.
    const int descriptor = &stream == &std::cerr   ? STDERR_FILENO
                           : &stream == &std::cout ? STDOUT_FILENO
                                                   : -1;
    return descriptor >= 0 && ::isatty(descriptor) == 1;
}

void write_text(std::ostream& stream, std::string_view text) {
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
}

} // namespace rowshare
