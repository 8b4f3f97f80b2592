#include "load_nmz.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "message.h"
#include "reading_record.h"
#include "white_space.h"

namespace rowshare {

namespace {

bool is_separator(char c) {
    return c == ' ' || c == '\t';
}

// The text of a line, as the buffer would hold it, ends at its first NUL.
bool text_is_blank_or_empty(const char* text, std::size_t length) {
    const char* const end = std::find(text, text + length, '\0');
    return std::all_of(text, end,
                       [](char c) { return is_white_space(static_cast<unsigned char>(c)); });
}

// Takes the rest of an over-long line, up to its line feed. True when the whole
// text of the line (what comes before its first NUL) is white space.
bool rest_of_line_is_blank(DosTextInput& input, bool text_ended) {
    bool blank = true;
    for (int byte = input.peek(); byte != end_of_input && byte != '\n'; byte = input.peek()) {
        input.get();
        text_ended = text_ended || byte == '\0';
        if (!text_ended && !is_white_space(byte))
            blank = false;
    }
    return blank;
}

enum class LineSearch { go_on, input_ended, line_too_long };

// One step of the search for the column name line: reads the next line into
// the buffer, or passes over an empty line (the buffer keeps what it held).
// `stored` is how many of the line's bytes the buffer holds.
LineSearch read_next_line(std::array<char, max_line_length + 1>& line_buffer, DosTextInput& input,
                          std::size_t& stored) {
    stored = 0;
    if (input.at_end())
        return LineSearch::input_ended;
    if (input.peek() != '\n') {
        char* const text = line_buffer.data();
        stored = input.read_line(text, max_line_length);
        if (input.peek() != '\n' && !input.at_end()) {
            const bool text_ended = std::memchr(text, '\0', stored) != nullptr;
            if (!text_is_blank_or_empty(text, stored) ||
                !rest_of_line_is_blank(input, text_ended)) {
                text[stored] = '\0'; // what the line begins with
                return LineSearch::line_too_long;
            }
            text[0] = '\0';
        } else {
            text[stored] = '\0';
        }
    }
    return input.get() == '\n' ? LineSearch::go_on : LineSearch::input_ended;
}

// A name's first eight bytes, up to its NUL, as one number: names whose
// prefixes differ are not the same, and most are told apart by this alone.
std::uint64_t name_prefix(const char* name) {
    std::uint64_t prefix = 0;
    for (unsigned k = 0; k < 8 && name[k] != '\0'; ++k)
        prefix |= std::uint64_t{static_cast<unsigned char>(name[k])} << (8 * k);
    return prefix;
}

// The names stored before the one in hand, with their prefixes, taken as
// they are first compared.
class StoredNames {
  public:
    explicit StoredNames(const std::array<char*, max_names>& names) : names_(names) {}

    // The first of the names stored before that `name` repeats, or -1: names
    // are the same in their first 21 characters, and one beginning with "*"
    // repeats none.
    int repeated_name(const char* name, int stored) {
        if (name[0] == '*')
            return -1;
        for (; prefixed_ < stored; ++prefixed_)
            prefixes_[static_cast<std::size_t>(prefixed_)] =
                name_prefix(names_[static_cast<std::size_t>(prefixed_)]);
        const std::uint64_t prefix = name_prefix(name);
        for (int k = 0; k < stored; ++k) {
            const auto at = static_cast<std::size_t>(k);
            if (prefixes_[at] == prefix && std::strncmp(name, names_[at], max_name_length) == 0)
                return k;
        }
        return -1;
    }

  private:
    const std::array<char*, max_names>& names_;
    std::array<std::uint64_t, max_names> prefixes_;
    int prefixed_ = 0;
};

} // namespace

// One pass, which ends at the first byte that is no white space: for a line
// with text, mostly its first.
int str_isspace(const char* text) {
    std::size_t length = 0;
    for (; text[length] != '\0'; ++length)
        if (!is_white_space(static_cast<unsigned char>(text[length])))
            return 0;
    return static_cast<int>(length);
}

namespace {

// The search for the column name line: skips empty and blank lines and
// leaves the first other one in the buffer. False where the line is too long
// (its message written).
bool find_name_line(std::array<char, max_line_length + 1>& line_buffer, DosTextInput& input,
                    const char* list_label, std::ostream& err) {
    ReadingRecord* const record = input.record();
    LineSearch step = LineSearch::go_on;
    line_buffer[0] = '\0';
    while (line_buffer[0] == '\0' || str_isspace(line_buffer.data()) != 0) {
        if (record != nullptr)
            record->name_search_line(input);
        std::size_t stored = 0;
        step = read_next_line(line_buffer, input, stored);
        if (record != nullptr)
            record->first_line(line_buffer.data(), stored);
        if (step == LineSearch::line_too_long) {
            write_message(err, {"\nLine of ", list_label, " names longer than ",
                                std::to_string(max_line_length), " characters"});
            if (record != nullptr)
                record->name_line_too_long(line_buffer.data());
            return false;
        }
        if (step == LineSearch::input_ended)
            break;
    }
    if (record != nullptr)
        record->name_line_found(line_buffer.data(), step == LineSearch::go_on, input);
    return true;
}

// The next name of the line from `cursor` on, ended in place with a NUL;
// null at the end of the line. `cursor` moves past it.
char* next_name(char*& cursor) {
    while (is_separator(*cursor))
        ++cursor;
    if (*cursor == '\0')
        return nullptr;
    char* const name = cursor;
    while (*cursor != '\0' && !is_separator(*cursor))
        ++cursor;
    if (*cursor != '\0')
        *cursor++ = '\0';
    return name;
}

} // namespace

int load_names(std::array<char, max_line_length + 1>& line_buffer, DosTextInput& input,
               std::array<char*, max_names>& names, int* name_count, const char* list_label,
               int check_duplicates, std::ostream& err) {
    if (!find_name_line(line_buffer, input, list_label, err))
        return -1;
    ReadingRecord* const record = input.record();
    int found_on_line = 0;
    StoredNames stored_names(names);
    char* cursor = line_buffer.data();
    while (char* const name = next_name(cursor)) {
        const int stored = std::min(*name_count, max_names);
        const int repeated = check_duplicates != 0 && found_on_line > 0
                                 ? stored_names.repeated_name(name, stored)
                                 : -1;
        if (repeated >= 0) {
            write_message(err,
                          {"\nDuplicate stimulus name '", shown_word(err, name), "' in column ",
                           std::to_string(found_on_line + 1), " of ", list_label, " file"});
            if (record != nullptr)
                record->repeated_name(line_buffer.data(), name, found_on_line, repeated);
            return -1;
        }
        if (record != nullptr)
            record->column_name(*name_count, name);
        if (std::strlen(name) > max_name_length)
            name[max_name_length] = '\0';
        if (*name_count < max_names)
            names[*name_count] = name;
        ++*name_count;
        ++found_on_line;
    }
    return 0;
}

} // namespace rowshare
