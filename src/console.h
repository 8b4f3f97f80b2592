// Writing a message's bytes to a console stream. The tool's text is UTF-8
// (wide_text.h). Where the standard output or error stream of a Windows
// program is a console, the text is written in wide characters, so that a
// name shows as it was given whatever the console's code page; a stream
// redirected to a file or a pipe gets the UTF-8 bytes, as on POSIX systems.
#pragma once

#include <ostream>
#include <string_view>

namespace rowshare {

// Writes `text` to `stream` and flushes it; a failure leaves the stream
// failed.
void write_text(std::ostream& stream, std::string_view text);

// Whether `stream` is the standard output or error stream and that is a
// terminal (on Windows, a console).
bool is_terminal(const std::ostream& stream);

} // namespace rowshare
