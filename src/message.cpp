#include "message.h"

#include <array>
#include <cstring>
#include <string>

#include "console.h"

namespace rowshare {

void write_message(std::ostream& stream, std::initializer_list<std::string_view> parts) {
    std::size_t length = 0;
    for (const std::string_view part : parts)
        length += part.size();
    // Joined without taking memory where that can be, since one of the
    // messages says that memory has run out.
    std::array<char, 1024> joined;
    std::string long_message;
    char* out = joined.data();
    if (length > joined.size()) {
        long_message.resize(length);
        out = long_message.data();
    }
    for (const std::string_view part : parts) {
        if (!part.empty())
            std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    write_text(stream, std::string_view(out - length, length));
}

} // namespace rowshare
