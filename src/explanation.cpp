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
    // Moves the line just appended to the front and keeps the others in order: A B C becomes C A
    // B.
    std::rotate(lines_.begin(), lines_.end() - 1, lines_.end());
}

void Explanation::add_at_line(std::uint64_t line, Parts text) {
    add_line({line}, text);
}

void Explanation::add_at(TextPosition at, Parts text) {
    add_line({at.line, at.column}, text);
}

std::string cut_to_show(std::string_view word, std::size_t most) {
    if (word.size() <= most)
        return std::string(word);
    // Whole characters, as many as fit; the word is longer, so one follows.
    std::size_t cut = 0;
    for (;;) {
        // A byte of no valid UTF-8 sequence counts as a character of its own.
        const std::size_t next = std::max<std::size_t>(utf8_sequence_length(word.substr(cut)), 1);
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
