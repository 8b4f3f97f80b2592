#include "reading_record.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "load_nmz.h"

namespace rowshare {

namespace {

constexpr const char* not_a_value_range = " is not a whole number from -2147483648 to 2147483647";
constexpr int total_row = BodyStop::total_row;

// Whether a line reads as UTF-16 text: every second byte of it NUL, four at
// the least, and the others not all NUL. The first two bytes tell which
// bytes would be the NULs.
bool reads_as_utf16(const char* line, std::size_t length) {
    if (length < 2 || (line[0] != '\0' && line[1] != '\0'))
        return false;
    const std::size_t first_nul = line[0] == '\0' ? 0 : 1;
    if ((length - first_nul + 1) / 2 < 4)
        return false;
    bool other_bytes_hold_text = false;
    for (std::size_t i = 0; i < length; ++i) {
        if (i % 2 != first_nul)
            other_bytes_hold_text = other_bytes_hold_text || line[i] != '\0';
        else if (line[i] != '\0')
            return false;
    }
    return other_bytes_hold_text;
}

// The first ',' or ';' of a line's text, or NUL where it holds neither.
char first_separator_mark(const char* text) {
    const char* const mark = std::strpbrk(text, ",;");
    return mark != nullptr ? *mark : '\0';
}

// Takes the rest of the line, up to (not including) its line feed, and
// returns the number of words in it: runs of bytes other than white space,
// but for one that goes on the word of the last token read (where `in_word`,
// the last token read being glued to what follows).
std::uint64_t take_words_to_line_end(DosTextInput& input, bool in_word) {
    std::uint64_t words = 0;
    for (int byte = input.peek(); byte != end_of_input && byte != '\n'; byte = input.peek()) {
        input.get();
        const bool word_byte = !is_white_space(byte);
        if (word_byte && !in_word)
            ++words;
        in_word = word_byte;
    }
    return words;
}

} // namespace

void ReadingRecord::name_search_line(DosTextInput& input) {
    ++line_;
    line_start_ = input.offset();
    if (!input.at_end() && input.peek() != '\n')
        text_line_ = line_;
}

void ReadingRecord::first_line(const char* text, std::size_t length) {
    if (line_ == 1)
        places_.utf16_text = reads_as_utf16(text, length);
}

void ReadingRecord::name_line_too_long(const char* text) {
    places_.name_line = line_;
    places_.name_line_separator = first_separator_mark(text);
    lines_.add_at_line(line_, {"the column name line is longer than ",
                               std::to_string(max_line_length), " characters"});
}

void ReadingRecord::name_line_found(const char* text, bool at_line_feed, DosTextInput& input) {
    places_.name_line = text_line_;
    places_.column_names_found = text[0] != '\0' && str_isspace(text) == 0;
    places_.name_line_separator = first_separator_mark(text);
    // The body begins on the next line, or on this one where it ended the input.
    if (at_line_feed)
        input.count_lines_from(line_ + 1, input.offset(), places_.marks);
    else
        input.count_lines_from(line_, line_start_, places_.marks);
}

void ReadingRecord::column_name(int column, const char* name) {
    if (column < max_names)
        places_.column_names[static_cast<std::size_t>(column)] = name;
}

// Names that differ only past the characters compared are told that they
// are compared so.
void ReadingRecord::repeated_name(const char* text, const char* name, int column, int repeated) {
    const bool whole_names_differ =
        places_.column_names[static_cast<std::size_t>(repeated)] != name;
    const std::string compared = whole_names_differ
                                     ? " (names are told apart by their first " +
                                           std::to_string(max_name_length) + " characters)"
                                     : "";
    lines_.add_at({text_line_, static_cast<std::uint64_t>(name - text) + 1},
                  {"column ", std::to_string(column + 1), " repeats the name of column ",
                   std::to_string(repeated + 1), compared});
}

void ReadingRecord::too_many_responses() {
    lines_.add_at_line(places_.name_line,
                       {"the column name line holds ", std::to_string(table_.column_count),
                        " response columns and a total column; at most ",
                        std::to_string(max_responses), " response columns"});
}

void ReadingRecord::row_name(const Name& name, std::size_t length, bool total, TextPosition at) {
    name_at_ = at;
    if (length == 0)
        return;
    const int index = places_.row_names_read();
    places_.row_starts.push_back(places_.tokens.size());
    places_.tokens.push_back({BodyToken::Kind::row_name, at, total ? total_row : index, -1});
    if (!total && length == 5 && places_.other_case_total_row < 0 &&
        std::equal(name.begin(), name.begin() + 5, "TOTAL",
                   [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; }))
        places_.other_case_total_row = index;
}

void ReadingRecord::too_many_rows(int row) {
    stop_at(BodyStop::Kind::too_many_rows, {row, 0}, name_at_.line, row);
    lines_.add_at(name_at_, {"row '", shown_name(table_.row_names[row]), "' is data row ",
                             std::to_string(max_rows + 1), "; at most ", std::to_string(max_rows),
                             " data rows"});
}

void ReadingRecord::input_ended(BodyPlace place, const DosTextInput& input) {
    if (rows_ended_with_input_) {
        stop_at(BodyStop::Kind::input_ended, place, 0, BodyStop::no_row);
        end_before_total_row(input);
        return;
    }
    stop_at(BodyStop::Kind::input_ended, place, name_at_.line, place.row);
    places_.stop.inside_row = true;
    lines_.add_at(name_at_, {row_label(place.row), " ends after ", std::to_string(place.column),
                             " of ", std::to_string(table_.column_count + 1),
                             place.row == total_row ? " totals" : " numbers"});
    ctrl_z(input);
}

void ReadingRecord::invalid_value(BodyPlace place, const DosTextInput& input) {
    const TextPosition at = input.invalid_token_position();
    stop_at(BodyStop::Kind::invalid_value, place, at.line, place.row);
    places_.stop.invalid_at = at;
    places_.tokens.push_back({BodyToken::Kind::invalid, at, place.row, place.column});
    const std::string row = place.row == total_row ? "TOTAL row" : row_label(place.row);
    lines_.add_at(at,
                  {row, ", column '", places_.column_names[static_cast<std::size_t>(place.column)],
                   "': '", input.invalid_token(), "'", not_a_value_range});
}

// No response column, or no data row: the TOTAL row was read.
void ReadingRecord::no_rows_or_columns() {
    const int columns = table_.column_count;
    if (columns == 0)
        lines_.add_at_line(places_.name_line,
                           {"the column name line holds no response column, only the "
                            "total column '",
                            places_.column_names[0], "'"});
    if (table_.row_count <= 0)
        lines_.add_at(name_at_, {"the TOTAL row comes before any data row"});
    const bool rows = table_.row_count > 0;
    stop_at(BodyStop::Kind::no_rows_or_columns, {total_row, columns + 1},
            rows ? places_.name_line : name_at_.line, rows ? BodyStop::no_row : total_row);
}

void ReadingRecord::read_on_after_stop(DosTextInput& input) {
    BodyStop& stop = places_.stop;
    const bool after_grand_total = stop.kind == BodyStop::Kind::no_rows_or_columns;
    input.read_on_to_line_end();
    stop.words_after = take_words_to_line_end(input, after_grand_total && input.next_byte_glued());
    input.finish_glued_word();
}

void ReadingRecord::stop_at(BodyStop::Kind kind, BodyPlace place, std::uint64_t detail_line,
                            int detail_row) {
    BodyStop& stop = places_.stop;
    stop.kind = kind;
    stop.row = place.row;
    stop.values_read = place.column;
    stop.detail_line = detail_line;
    stop.detail_row = detail_row;
}

// The input ended before the TOTAL row: after some data rows, or before the
// column names had shown anything at all.
void ReadingRecord::end_before_total_row(const DosTextInput& input) {
    if (!places_.column_names_found) {
        lines_.add({"the input holds no column names"});
    } else {
        const int rows = table_.row_count;
        lines_.add({"the input ends after ", std::to_string(rows), " data row",
                    rows == 1 ? "" : "s", ", before the TOTAL row"});
    }
    ctrl_z(input);
}

void ReadingRecord::ctrl_z(const DosTextInput& input) {
    if (input.ended_at_ctrl_z())
        lines_.add_at(input.position(), {"the input ends here, at a Ctrl-Z byte"});
}

std::string ReadingRecord::row_label(int row) const {
    return row == total_row ? std::string("the TOTAL row")
                            : rowshare::row_label(table_.row_names[row]);
}

} // namespace rowshare
