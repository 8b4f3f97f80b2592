/*
 * Converts names and arguments between UTF-16 code units and bytes, one code point at a time and
 * with no way to fail. One direction joins surrogate pairs before encoding; the other decodes
 * strictly, falls back to single bytes where decoding gives length 0, and splits large code points
 * into pairs again. The functions share no state.
 */
#include "wide_text.h"

#include <cstdint>

namespace rowshare {

namespace {

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xd800 && unit <= 0xdbff;
}
bool is_low_surrogate(char32_t unit) {
    return unit >= 0xdc00 && unit <= 0xdfff;
}

// A lone surrogate takes the three-byte branch like any other code: 0xd800 becomes ed a0 80.
void append_utf8(std::string& into, char32_t code) {
    const auto byte = [&into](char32_t value) { into += static_cast<char>(value); };
    if (code < 0x80) {
        byte(code);
    } else if (code < 0x800) {
        byte(0xc0 | (code >> 6));
        byte(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        byte(0xe0 | (code >> 12));
        byte(0x80 | ((code >> 6) & 0x3f));
        byte(0x80 | (code & 0x3f));
    } else {
        byte(0xf0 | (code >> 18));
        byte(0x80 | ((code >> 12) & 0x3f));
        byte(0x80 | ((code >> 6) & 0x3f));
        byte(0x80 | (code & 0x3f));
    }
}

// The code point of the sequence at `at` in `bytes`, and its length; a length
// of 0 when no well-formed sequence (a lone surrogate allowed) begins there.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

Decoded decode_at(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1f, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0f, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return {};
    }
    // `at` must lie inside `bytes`, so the subtraction cannot wrap; a sequence cut off by the end
    // is refused before the loop reads past it.
    if (bytes.size() - at < length)
        return {};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(bytes[at + i]);
        if ((next & 0xc0) != 0x80)
            return {};
        code = (code << 6) | (next & 0x3f);
    }
    // Refuses overlong forms (e0 80 80 gives 0, below 0x800) and codes past Unicode's end (f4 90
    // 80 80 gives 0x110000).
    if (code < least || code > 0x10ffff)
        return {};
    return {code, length};
}

} // namespace

std::string utf8_of_utf16(std::u16string_view units) {
    std::string text;
    text.reserve(units.size());
    for (std::size_t at = 0; at < units.size(); ++at) {
        char32_t code = units[at];
        if (is_high_surrogate(code) && at + 1 < units.size() && is_low_surrogate(units[at + 1])) {
            // For example, d83d de00 gives 0x10000 + 0xf400 + 0x200 = 0x1f600.
            code = 0x10000 + ((code - 0xd800) << 10) + (units[at + 1] - 0xdc00);
            ++at;
        }
        append_utf8(text, code);
    }
    return text;
}

std::u16string utf16_of_utf8(std::string_view bytes) {
    std::u16string units;
    units.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = decode_at(bytes, at);
        if (decoded.length == 0) {
            // Through unsigned char, so that byte 0xe9 becomes 0x00e9 and is not sign-extended to
            // 0xffe9 where char is signed.
            units += static_cast<char16_t>(static_cast<unsigned char>(bytes[at]));
            ++at;
            continue;
        }
        if (decoded.code >= 0x10000) {
            const char32_t above = decoded.code - 0x10000;
            units += static_cast<char16_t>(0xd800 + (above >> 10));
            units += static_cast<char16_t>(0xdc00 + (above & 0x3ff));
        } else {
            units += static_cast<char16_t>(decoded.code);
        }
        at += decoded.length;
    }
    return units;
}

std::wstring wide_text(std::string_view text) {
    const std::u16string units = utf16_of_utf8(text);
    // Copies unit by unit, so a surrogate pair stays two elements even where wchar_t is 32 bits
    // wide.
    return std::wstring(units.begin(), units.end());
}

} // namespace rowshare
