#include "explanation.h"

#include <algorithm>

#include "message.h"

namespace rowshare {

void Explanation::start(std::string_view file_name) {
    file_name_ = file_name;
    lines_.clear();
}

// The location is the file's name and, after a colon each, the numbers.
// Every line is escaped as for a terminal: its file name and words are the
// file's own.
void Explanation::add_line(std::initializer_list<std::uint64_t> numbers, Parts text) {
    std::string line(file_name_);
    for (const std::uint64_t number : numbers) {
        line += ':';
        line += std::to_string(number);
    }
    line += ": ";
    for (const std::string_view part : text)
        line += part;
    std::string shown = "\n";
    shown += escaped_for_terminal(line);
    lines_.push_back(std::move(shown));
}

void Explanation::add(Parts text) {
    add_line({}, text);
}

void Explanation::add_first(Parts text) {
    add_line({}, text);
    std::rotate(lines_.begin(), lines_.end() - 1, lines_.end());
}

void Explanation::add_at_line(std::uint64_t line, Parts text) {
    add_line({line}, text);
}

void Explanation::add_at(TextPosition at, Parts text) {
    add_line({at.line, at.column}, text);
}

namespace {

// The length of the UTF-8 character `text` begins with: 1 where it begins
// with a byte of no valid sequence (an ASCII byte too).
std::size_t character_length(std::string_view text) {
    const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 1;
    unsigned char least = 0x80; // the second byte's range, which the lead narrows
    unsigned char most = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = lead == 0xE0 ? 0xA0 : 0x80; // no overlong form
        most = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = lead == 0xF0 ? 0x90 : 0x80;
        most = lead == 0xF4 ? 0x8F : 0xBF; // none past U+10FFFF
    }
    if (length == 1 || text.size() < length || byte(1) < least || byte(1) > most)
        return 1;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 1;
    return length;
}

} // namespace

std::string cut_to_show(std::string_view word, std::size_t most) {
    if (word.size() <= most)
        return std::string(word);
    // Whole characters, as many as fit; the word is longer, so one follows.
    std::size_t cut = 0;
    for (;;) {
        const std::size_t next = character_length(word.substr(cut));
        if (cut + next > most)
            break;
        cut += next;
    }
    return std::string(word.substr(0, cut)) + "...";
}

void Explanation::write(std::ostream& err) const {
    for (const std::string& line : lines_)
        write_message(err, {line});
}

} // namespace rowshare
