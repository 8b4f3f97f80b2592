/*
 * Sends text to a console as UTF-16 and to anything else as unchanged bytes. Both public functions
 * rest on console_of, which looks the handle up afresh on each call.
 */
#include "console.h"

#include <iostream>
#include <string>
#include <windows.h>

#include "wide_text.h"

namespace rowshare {

namespace {

// The console `stream` writes to, or null where it is not one of the standard
// streams or not a console.
HANDLE console_of(const std::ostream& stream) {
    const DWORD which = &stream == &std::cerr   ? STD_ERROR_HANDLE
                        : &stream == &std::cout ? STD_OUTPUT_HANDLE
                                                : 0;
    if (which == 0)
        return nullptr;
    const HANDLE handle = ::GetStdHandle(which);
    DWORD mode = 0;
    // GetConsoleMode fails for a handle that is not a console, so a stream redirected to a file or
    // pipe gives null here.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode))
        return nullptr;
    return handle;
}

} // namespace

bool is_terminal(const std::ostream& stream) {
    return console_of(stream) != nullptr;
}

void write_text(std::ostream& stream, std::string_view text) {
    const HANDLE console = console_of(stream);
    if (console == nullptr) {
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
        stream.flush();
        return;
    }
    // WriteConsoleW bypasses the stream's buffer, so bytes still waiting there must go out first
    // to keep the order.
    stream.flush();
    const std::u16string wide = utf16_of_utf8(text);
    const auto* units = reinterpret_cast<const wchar_t*>(wide.data());
    std::size_t left = wide.size();
    while (left > 0) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 16 * 1024));
        // A call that writes nothing counts as a failure too, or the loop would never end.
        if (!::WriteConsoleW(console, units, chunk, &written, nullptr) || written == 0) {
            stream.setstate(std::ios::badbit);
            return;
        }
        units += written;
        left -= written;
    }
}

} // namespace rowshare
