#include "mending_hints.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "body_tokens.h"
#include "white_space.h"

namespace rowshare {

namespace {

constexpr int total_row = BodyStop::total_row;

// The words of each line the tokens stand on: a token glued to the number
// before it goes on that number's word; where the reading stopped, the words
// after the last token count on its line.
std::vector<LineWords> words_of(const std::vector<BodyToken>& tokens, const MatrixPlaces& places) {
    // A line is opened when a token stands on another line than the one before, so the tokens must
    // be in file order. Lines that hold no token are left out.
    std::vector<LineWords> lines;
    for (const BodyToken& token : tokens) {
        if (lines.empty() || lines.back().line != token.at.line)
            lines.push_back({token.at.line, 0});
        // In "12abc", 12 is one token and "abc" another glued to it, and the two count as one
        // word.
        if (!token.starts_glued)
            ++lines.back().words;
    }
    if (!lines.empty())
        lines.back().words += places.stop.words_after;
    return lines;
}

// Gives 0 for a line without tokens. The search relies on the ascending line order that words_of
// leaves.
std::uint64_t words_on(const std::vector<LineWords>& lines, std::uint64_t line) {
    const auto found = std::lower_bound(
        lines.begin(), lines.end(), line,
        [](const LineWords& words, std::uint64_t number) { return words.line < number; });
    return found != lines.end() && found->line == line ? found->words : 0;
}

std::string row_label(const MatrixTable& table, int row) {
    // The qualified name is needed: the plain one would find this function, which hides the one
    // that takes a name.
    return rowshare::row_label(table.row_names[static_cast<std::size_t>(row)]);
}

// The values of a matrix are kept in 32 bits, so a number outside that range is not put forward as
// a replacement.
bool in_32_bits(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// Hint 2: the first row whose line holds other than a name, N counts and a
// total, where some line holds just that.
void hint_row_per_line(const MatrixTable& table, const MatrixPlaces& places,
                       const std::vector<BodyToken>& tokens, MendedCopy& copy, Explanation& lines) {
    const BodyStop& stop = places.stop;
    const int data_rows = places.row_names_read() - (places.total_row_read() ? 1 : 0);
    if (stop.kind == BodyStop::Kind::none || data_rows <= 0)
        return;
    const std::vector<LineWords> words = words_of(tokens, places);
    const std::uint64_t row_words = static_cast<std::uint64_t>(table.column_count) + 2;
    if (std::none_of(words.begin(), words.end(),
                     [row_words](const LineWords& line) { return line.words == row_words; }))
        return;
    int named = BodyStop::no_row;
    std::uint64_t line = 0;
    for (int row = 0; row < data_rows && named == BodyStop::no_row; ++row) {
        line = places.row_name_at(row).line;
        if (words_on(words, line) != row_words)
            named = row;
    }
    if (named == BodyStop::no_row && places.total_row_read()) {
        line = places.row_name_at(data_rows).line;
        if (words_on(words, line) < row_words)
            named = total_row;
    }
    const bool input_ends_inside =
        stop.kind == BodyStop::Kind::input_ended && stop.inside_row && stop.row == named;
    const bool said_there = stop.detail_line == line && stop.detail_row == named;
    if (named == BodyStop::no_row || input_ends_inside || said_there)
        return;
    const std::optional<std::string_view> text = copy.line(line);
    if (!text || !copy.reads_further(places, line, with_words(*text, row_words)))
        return;
    const std::uint64_t values = words_on(words, line) - 1;
    lines.add_at_line(line, {named == total_row ? "the TOTAL row" : row_label(table, named),
                             " has ", std::to_string(values), values == 1 ? " value" : " values",
                             " on its line, not ", std::to_string(table.column_count + 1)});
}

// The words of `text`: runs of bytes other than white space.
std::uint64_t words_in(std::string_view text) {
    std::uint64_t words = 0;
    bool in_word = false;
    for (const char byte : text) {
        const bool word_byte = !is_white_space(static_cast<unsigned char>(byte));
        words += word_byte && !in_word ? 1 : 0;
        in_word = word_byte;
    }
    return words;
}

// Whether every line of the body that the tokens read stand on before line
// `before` (one at the least) begins with a row's name and holds, whole as
// `copy` holds it, `row_words` words.
bool rows_hold_words(const std::vector<BodyToken>& tokens, std::uint64_t before,
                     std::uint64_t row_words, MendedCopy& copy) {
    std::uint64_t rows = 0;
    for (std::size_t i = 0; i < tokens.size() && tokens[i].at.line < before; ++i) {
        if (i > 0 && tokens[i - 1].at.line == tokens[i].at.line)
            continue;
        const std::optional<std::string_view> text = copy.line(tokens[i].at.line);
        if (tokens[i].kind != BodyToken::Kind::row_name || !text || words_in(*text) != row_words)
            return false;
        ++rows;
    }
    return rows > 0;
}

// `text` without its first word and the white space after it.
std::string without_first_word(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_white_space(static_cast<unsigned char>(text[at])))
        ++at;
    while (at < text.size() && !is_white_space(static_cast<unsigned char>(text[at])))
        ++at;
    while (at < text.size() && is_white_space(static_cast<unsigned char>(text[at])))
        ++at;
    return std::string(text.substr(at));
}

// Hint 7: the column name line holds K names and each row, one to a line,
// K - 1 values: a name with a blank in it, or a heading over the row names.
// Given where the line without its first name reads further, with a row to
// each line as far as it reads. True where it is given.
bool hint_name_over_rows(const MatrixTable& table, const MatrixPlaces& places,
                         const std::vector<BodyToken>& tokens, MendedCopy& copy,
                         Explanation& lines) {
    const std::uint64_t names = static_cast<std::uint64_t>(table.column_count) + 1;
    if (places.stop.kind == BodyStop::Kind::none || table.column_count < 1 ||
        !rows_hold_words(tokens, failure_line(places), names, copy))
        return false;
    const std::optional<std::string_view> name_line = copy.line(places.name_line);
    if (!name_line)
        return false;
    const Mend heading_removed{without_first_word(*name_line)};
    MendedCopy::Reading mended;
    if (!copy.reads_further(places, places.name_line, heading_removed, &mended))
        return false;
    const std::vector<BodyToken> mended_tokens = tokens_read(*mended.places);
    const std::uint64_t mended_end = mended.read_whole ? std::numeric_limits<std::uint64_t>::max()
                                                       : failure_line(*mended.places);
    if (!rows_hold_words(mended_tokens, mended_end, names, copy))
        return false;
    lines.add_at_line(places.name_line,
                      {"the column name line holds ", std::to_string(names),
                       " names, but each row holds ", std::to_string(names - 1),
                       " values after its name: a name with a blank in it, or a heading over the "
                       "row names? Join a name's words with '_', or remove the heading"});
    return true;
}

// The word of `text` that begins at column `column` (from 1).
std::string_view word_at(std::string_view text, std::uint64_t column) {
    const std::string_view rest = text.substr(std::min<std::size_t>(column - 1, text.size()));
    const auto end = std::find_if(rest.begin(), rest.end(), [](char byte) {
        return is_white_space(static_cast<unsigned char>(byte));
    });
    return rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
}

// Hint 8: a row's name of two words, the second read where the row's first
// count stands, on a line of one word more than a row needs. Given where the
// two words joined by '_' read further.
void hint_blank_in_row_name(const MatrixTable& table, const MatrixPlaces& places,
                            const std::vector<BodyToken>& tokens, MendedCopy& copy,
                            Explanation& lines) {
    const BodyStop& stop = places.stop;
    if (stop.kind != BodyStop::Kind::invalid_value || stop.row == total_row ||
        stop.values_read != 0)
        return;
    const TextPosition name = places.row_name_at(stop.row);
    const std::uint64_t row_words = static_cast<std::uint64_t>(table.column_count) + 2;
    if (name.line != stop.invalid_at.line ||
        words_on(words_of(tokens, places), name.line) != row_words + 1)
        return;
    const std::optional<std::string_view> text = copy.line(name.line);
    if (!text || text->size() < stop.invalid_at.column - 1)
        return;
    const std::string_view first = word_at(*text, name.column);
    const std::size_t first_end = name.column - 1 + first.size();
    const std::size_t second_start = stop.invalid_at.column - 1;
    Mend joined{std::string(text->substr(0, first_end)) + "_" +
                    std::string(text->substr(second_start)),
                first_end + 1};
    if (!copy.reads_further(places, name.line, joined))
        return;
    lines.add_at_line(name.line,
                      {row_label(table, stop.row), " is followed by '",
                       cut_to_show(word_at(*text, stop.invalid_at.column), GluedWord::word_shown),
                       "': a row name holds no blank; join its words with '_'"});
}

// For number tokens only: a row name's column of -1 would index outside the arrays.
std::int32_t value_of(const MatrixTable& table, const BodyToken& number) {
    const int columns = table.column_count;
    const auto column = static_cast<std::size_t>(number.column);
    if (number.row == total_row)
        return number.column < columns ? table.column_totals[column] : table.grand_total;
    const auto row = static_cast<std::size_t>(number.row);
    return number.column < columns ? table.counts[row][column] : table.row_totals[row];
}

// Hint 3: the first count or total before the grand total read from a word
// that goes on after it.
void hint_glued_number(const MatrixTable& table, const std::vector<BodyToken>& tokens,
                       const GluedWord& glued, Explanation& lines) {
    for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
        const BodyToken& number = tokens[i];
        const bool grand_total = number.row == total_row && number.column == table.column_count;
        if (number.kind != BodyToken::Kind::number || grand_total || !tokens[i + 1].starts_glued)
            continue;
        if (glued.rest.empty())
            return;
        const std::string word = cut_to_show(glued.number + glued.rest, GluedWord::word_shown);
        lines.add_at(number.at, {"'", word, "' is read as the number ",
                                 std::to_string(value_of(table, number)), " followed by '",
                                 cut_to_show(glued.rest, GluedWord::word_shown),
                                 "': values are whole numbers separated by blanks or tabs"});
        return;
    }
}

// Hint 4: commas or semicolons on the column name line.
void hint_separators(const MatrixPlaces& places, Explanation& lines) {
    // A null character means that no such separator was noted on the name line.
    if (places.name_line_separator == '\0')
        return;
    const std::string mark(1, places.name_line_separator);
    lines.add_at_line(places.name_line,
                      {"the column name line holds '", mark,
                       "'; names and values are separated by blanks or tabs, not by '", mark, "'"});
}

// Hint 5: a data row named TOTAL in other letters, where the TOTAL row was
// never read.
void hint_total_in_capitals(const MatrixTable& table, const MatrixPlaces& places, MendedCopy& copy,
                            Explanation& lines) {
    const int row = places.other_case_total_row;
    if (row < 0 || places.total_row_read())
        return;
    const TextPosition name = places.row_name_at(row);
    const std::optional<std::string_view> text = copy.line(name.line);
    if (!text || text->size() < name.column - 1 + 5)
        return;
    Mend renamed{std::string(*text)};
    renamed.text.replace(name.column - 1, 5, "TOTAL");
    if (!copy.reads_further(places, name.line, renamed))
        return;
    lines.add_at(name, {row_label(table, row),
                        " is read as a data row: the TOTAL row is named TOTAL, in capitals"});
}

// Hint 6: the file is UTF-16 text; hint 9: its lines end with CR alone.
// Each is said before every detail line.
void hint_text_form(const MatrixPlaces& places, Explanation& lines) {
    if (places.lines_end_with_cr_alone)
        lines.add_first({"the lines of this file end with CR alone; save it with LF or CR LF "
                         "line ends"});
    if (places.utf16_text)
        lines.add_first({"the file is UTF-16 text; save it as plain text (ASCII or UTF-8)"});
}

// One differing total: where it is, what the counts add up to and what
// stands written.
struct Difference {
    int index;
    // Positive where the counts add up to more than is written: counts 3, 4 and 5 with a written
    // total of 10 give 2.
    std::int64_t by; // S - T
};

// The lists hold only totals that differ, in ascending index order, while `grand` is 0 when the
// grand total agrees.
struct Differences {
    std::vector<Difference> rows;
    std::vector<Difference> columns;
    std::int64_t grand = 0;
};

Differences differences(const MatrixTable& table, const ComputedTotals& totals) {
    Differences found;
    for (int i = 0; i < table.row_count; ++i)
        if (const std::int64_t by = totals.computed_row_totals[i] - table.row_totals[i]; by != 0)
            found.rows.push_back({i, by});
    for (int j = 0; j < table.column_count; ++j)
        if (const std::int64_t by = totals.computed_column_totals[j] - table.column_totals[j];
            by != 0)
            found.columns.push_back({j, by});
    found.grand = totals.computed_grand_total - table.grand_total;
    return found;
}

const char* const agree_text = " would make every total agree";

void name_number(Explanation& lines, TextPosition at, const std::string& place, std::int64_t now,
                 std::int64_t written, const std::string& how) {
    lines.add_at(at,
                 {place, ": ", std::to_string(now), " in place of ", std::to_string(written), how});
}

// One total alone differs: the sum of its counts in its place.
bool name_one_total(const MatrixTable& table, const ComputedTotals& totals,
                    const MatrixPlaces& places, const Differences& found, Explanation& lines) {
    const std::size_t differing = found.rows.size() + found.columns.size() + (found.grand != 0);
    if (differing != 1)
        return false;
    const std::string& total_column =
        places.column_names[static_cast<std::size_t>(table.column_count)];
    if (!found.rows.empty()) {
        const int i = found.rows[0].index;
        const std::int64_t sum = totals.computed_row_totals[i];
        if (in_32_bits(sum))
            name_number(lines, places.position_of(places.number_at(i, table.column_count)),
                        row_label(table, i) + ", column '" + total_column + "'", sum,
                        table.row_totals[i], agree_text);
    } else if (!found.columns.empty()) {
        const int j = found.columns[0].index;
        const std::int64_t sum = totals.computed_column_totals[j];
        if (in_32_bits(sum))
            name_number(lines, places.position_of(places.number_at(BodyStop::total_row, j)),
                        "TOTAL row, column '" + places.column_names[j] + "'", sum,
                        table.column_totals[j], agree_text);
    } else if (in_32_bits(totals.computed_grand_total)) {
        name_number(lines, places.position_of(places.grand_total_at()),
                    "TOTAL row, column '" + total_column + "'", totals.computed_grand_total,
                    table.grand_total, agree_text);
    }
    return true;
}

// Counts mistyped: the rows' differences all different, the columns' the
// same values, the grand total's their sum. For each row, the count in the
// column of the same difference, less that difference.
void name_counts(const MatrixTable& table, const MatrixPlaces& places, const Differences& found,
                 Explanation& lines) {
    if (found.rows.empty() || found.rows.size() != found.columns.size())
        return;
    std::vector<std::int64_t> row_bys;
    std::vector<std::int64_t> column_bys;
    std::int64_t sum = 0;
    for (const Difference& row : found.rows) {
        row_bys.push_back(row.by);
        sum += row.by;
    }
    for (const Difference& column : found.columns)
        column_bys.push_back(column.by);
    std::sort(row_bys.begin(), row_bys.end());
    std::sort(column_bys.begin(), column_bys.end());
    if (std::adjacent_find(row_bys.begin(), row_bys.end()) != row_bys.end() ||
        row_bys != column_bys || sum != found.grand)
        return;
    struct Named {
        int row;
        int column;
        std::int64_t value;
    };
    std::vector<Named> named;
    for (const Difference& row : found.rows) {
        const auto column = std::find_if(found.columns.begin(), found.columns.end(),
                                         [&row](const Difference& c) { return c.by == row.by; });
        const std::int64_t value = table.counts[row.index][column->index] - row.by;
        if (!in_32_bits(value))
            return;
        named.push_back({row.index, column->index, value});
    }
    const std::string how = named.size() == 1
                                ? std::string(agree_text)
                                : " (one of " + std::to_string(named.size()) +
                                      " counts that together would make every total agree)";
    for (const Named& count : named)
        name_number(lines, places.position_of(places.number_at(count.row, count.column)),
                    row_label(table, count.row) + ", column '" + places.column_names[count.column] +
                        "'",
                    count.value, table.counts[count.row][count.column], how);
}

// Hint 1: the numbers that would make every total agree.
void hint_agreeing_numbers(const MatrixTable& table, const ComputedTotals& totals,
                           const MatrixPlaces& places, Explanation& lines) {
    // A single differing total is tried first, and the counts are looked at only when several
    // totals differ.
    const Differences found = differences(table, totals);
    if (!name_one_total(table, totals, places, found, lines))
        name_counts(table, places, found, lines);
}

} // namespace

std::vector<LineWords> words_of_lines(const MatrixPlaces& places) {
    return words_of(tokens_read(places), places);
}

void add_reading_hints(const MatrixTable& table, const MatrixPlaces& places, const GluedWord& glued,
                       MendedCopy& copy, Explanation& lines) {
    const std::vector<BodyToken> tokens = tokens_read(places);
    hint_text_form(places, lines);
    if (!hint_name_over_rows(table, places, tokens, copy, lines))
        hint_row_per_line(table, places, tokens, copy, lines);
    if (places.stop.kind != BodyStop::Kind::none)
        hint_glued_number(table, tokens, glued, lines);
    hint_blank_in_row_name(table, places, tokens, copy, lines);
    hint_separators(places, lines);
    hint_total_in_capitals(table, places, copy, lines);
}

void add_totals_hints(const MatrixTable& table, const ComputedTotals& totals,
                      const MatrixPlaces& places, const GluedWord& glued, Explanation& lines) {
    hint_text_form(places, lines);
    hint_agreeing_numbers(table, totals, places, lines);
    hint_glued_number(table, tokens_read(places), glued, lines);
}

} // namespace rowshare
