/*
 * Joins a message's parts into one buffer before writing them, and makes words from outside fit
 * for a terminal. The escape setting lives in the stream itself: escape_words() stores it and each
 * ShownWord reads it once, when built, so it must be set before the words it is to govern.
 * Escaping goes through the text one UTF-8 sequence at a time, with utf8_sequence_length() telling
 * a character's bytes from stray ones.
 */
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
        // An empty part may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!part.empty())
            std::memcpy(out, part.data(), part.size());
        out += part.size();
    }
    // Here out stands just past the last byte, so stepping back by length finds the start of
    // whichever buffer was used.
    write_text(stream, std::string_view(out - length, length));
}

namespace {

bool is_c1_control(unsigned char byte) {
    return byte >= 0x80 && byte <= 0x9F;
}

bool is_continuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

void append_escaped(std::string& shown, unsigned char byte) {
    constexpr char hex[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += hex[byte >> 4];
    shown += hex[byte & 15];
}

} // namespace

// The lead byte sets the length and narrows the second byte's range. The text must not be empty,
// since its first byte is read unchecked; ASCII gives 0.
std::size_t utf8_sequence_length(std::string_view text) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        second_high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF; // up to U+10FFFF
    }
    if (length == 0 || text.size() < length || byte(1) < second_low || byte(1) > second_high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (!is_continuation(byte(i)))
            return 0;
    return length;
}

std::string escaped_for_terminal(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const std::size_t sequence = utf8_sequence_length(text.substr(i));
        if (sequence == 2 && byte == 0xC2 &&
            is_c1_control(static_cast<unsigned char>(text[i + 1]))) {
            append_escaped(shown, byte);
            append_escaped(shown, static_cast<unsigned char>(text[i + 1]));
        } else if (sequence > 0) {
            shown.append(text.substr(i, sequence));
        } else if ((byte < 0x20 && byte != '\t') || byte == 0x7F || is_c1_control(byte)) {
            append_escaped(shown, byte);
        } else {
            shown += static_cast<char>(byte);
        }
        // A byte that starts no sequence is passed alone and the next judged afresh: of E0 9F 80,
        // E0 stays and the rest becomes \x9F\x80.
        i += sequence > 0 ? sequence : 1;
    }
    return shown;
}

const int ShownWord::escaped_words_slot = std::ios_base::xalloc();

void escape_words(std::ostream& stream, bool escaped) {
    stream.iword(ShownWord::escaped_words_slot) = escaped ? 1 : 0;
}

// From here text_ views this object's own string, so a copied ShownWord would view the wrong
// object's; hence no copying.
void ShownWord::escape() {
    escaped_ = escaped_for_terminal(text_);
    text_ = escaped_;
}

} // namespace rowshare
