/*
 * Builds random valid matrix files, damages them in one chosen way, and checks that the
 * explanation of the failed reading blames the right place. A function here seeds a generator,
 * draws a matrix with its totals, lays it out as lines of words, changes some words, and passes
 * the text to test::explain_file with the given block size. It returns "" when the explanation is
 * as expected, else a message holding the file and the explanation. The order of the draws is part
 * of the case: adding or moving one makes a seed stand for another file.
 */
#include "hint_properties.h"

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "explained_file.h"

namespace check {

namespace {

using Random = std::mt19937_64;

// Both ends can be drawn, and `low` must not exceed `high`. The distribution is made anew for each
// draw, so the result depends on the engine's state alone.
std::int64_t uniform(Random& random, std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random);
}

// A valid matrix: counts whose every sum fits in 32 bits, and its totals.
struct Matrix {
    int rows = 0;
    int columns = 0;
    std::vector<std::vector<std::int64_t>> counts; // rows by columns
    // Kept equal to the sums of `counts` by random_matrix; the tests damage the words of a File
    // and leave these numbers as they were.
    std::vector<std::int64_t> row_totals;          // rows
    std::vector<std::int64_t> column_totals;       // columns
    std::int64_t grand_total = 0;

    // The number at row `row` (or -1: the TOTAL row), column `column` (the
    // total column being `columns`).
    std::int64_t& number(int row, int column) {
        // Nothing checks the indexes: `column` must lie in 0 to `columns`. With 3 columns,
        // number(-1, 3) is the grand total and number(0, 3) the first row's total.
        if (row < 0)
            return column < columns ? column_totals[column] : grand_total;
        return column < columns ? counts[row][column] : row_totals[row];
    }
};

// Mostly small matrices, now and then one up to the largest (310 by 30).
int dimension(Random& random, int largest) {
    // One draw in 16 takes the whole range up to `largest`; the others stay within 12, so that
    // most cases are quick and their messages short.
    return static_cast<int>(uniform(random, 0, 15) == 0 ? uniform(random, 1, largest)
                                                        : uniform(random, 1, 12));
}

Matrix random_matrix(Random& random) {
    // The bound divides the 32-bit maximum by the number of cells: for 310 by 30 it is 2147483647
    // / 9300 = 230912, so even 9300 counts of that size add up to 2147481600, which still fits.
    Matrix m;
    m.rows = dimension(random, 310);
    m.columns = dimension(random, 30);
    // Counts from the whole 32-bit range where the matrix is small, so that
    // no sum leaves it; now and then small counts only.
    const std::int64_t most = std::numeric_limits<std::int32_t>::max() / (m.rows * m.columns);
    const std::int64_t largest =
        uniform(random, 0, 3) == 0 ? std::min<std::int64_t>(most, 999) : most;
    // One matrix in three has no negative count. Otherwise the range is symmetric, so the bound on
    // the sums holds on the negative side too.
    const std::int64_t least = uniform(random, 0, 2) == 0 ? 0 : -largest;
    m.counts.assign(m.rows, std::vector<std::int64_t>(m.columns));
    m.row_totals.assign(m.rows, 0);
    m.column_totals.assign(m.columns, 0);
    for (int i = 0; i < m.rows; ++i)
        for (int j = 0; j < m.columns; ++j) {
            // The totals grow along with the counts, so the matrix agrees by construction and a
            // later disagreement can come only from the damage done to the file.
            const std::int64_t count = uniform(random, least, largest);
            m.counts[i][j] = count;
            m.row_totals[i] += count;
            m.column_totals[j] += count;
            m.grand_total += count;
        }
    return m;
}

// A number as a file may hold it: now and then with a plus sign or a
// leading zero.
std::string written(Random& random, std::int64_t value) {
    // The minus sign is taken off first so that a leading zero lands after it: -7 may become
    // "-07", never "0-7". A plus sign goes only before values that are not negative, so 0 may come
    // out as "+0" or "00".
    const std::string digits = std::to_string(value < 0 ? -value : value);
    const std::int64_t form = uniform(random, 0, 9);
    const std::string sign = value < 0 ? "-" : form == 0 ? "+" : "";
    return sign + (form == 1 ? "0" : "") + digits;
}

// A matrix file, one row to a line, and where each number stands.
struct File {
    std::vector<std::vector<std::string>> lines; // each line's words
    std::string separator;
    std::string line_end;

    std::string text() const {
        std::string bytes;
        for (const auto& words : lines) {
            for (std::size_t k = 0; k < words.size(); ++k)
                bytes += (k == 0 ? "" : separator) + words[k];
            bytes += line_end;
        }
        return bytes;
    }
    // The line and column of word `k` of line `line` (from 0), as a location.
    std::string location(std::size_t line, std::size_t k) const {
        // Columns count from 1 in bytes, a tab being one. In "R1  5  7", with a separator of two
        // blanks, word 2 stands at 1 + (2 + 2) + (1 + 2) = 8. Only the words before `k` matter, so
        // changing word `k` itself does not move its location.
        std::size_t column = 1;
        for (std::size_t before = 0; before < k; ++before)
            column += lines[line][before].size() + separator.size();
        return ":" + std::to_string(line + 1) + ":" + std::to_string(column);
    }
};

std::string column_name(int j) {
    return "C" + std::to_string(j + 1);
}
std::string row_name(int i) {
    return "R" + std::to_string(i + 1);
}

// The matrix is only read here; it is taken by plain reference because number() returns one that
// can be written through.
File file_of(Random& random, Matrix& m) {
    File file;
    const std::vector<std::string> separators = {" ", "  ", "\t", " \t "};
    file.separator = separators[static_cast<std::size_t>(uniform(random, 0, 3))];
    file.line_end = uniform(random, 0, 1) == 0 ? "\n" : "\r\n";
    std::vector<std::string> names;
    for (int j = 0; j < m.columns; ++j)
        names.push_back(column_name(j));
    names.push_back("TOTAL");
    file.lines.push_back(names);
    for (int i = -1; i < m.rows; ++i) {
        // Starting at -1 puts the TOTAL row last: with 2 rows, i = -1, 0, 1 gives row = 0, 1, -1.
        const int row = i + 1 < m.rows ? i + 1 : -1; // the data rows, then TOTAL
        std::vector<std::string> words = {row < 0 ? "TOTAL" : row_name(row)};
        for (int j = 0; j <= m.columns; ++j)
            words.push_back(written(random, m.number(row, j)));
        file.lines.push_back(words);
    }
    return file;
}

// The explanation's lines, each without its line end.
std::vector<std::string> lines_of(const std::string& explanation) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < explanation.size()) {
        // A line end stands before each line, not after it, so the search begins past the one at
        // `start`. "\na\nb" gives "a" and "b"; the last line has no line end after it and stops at
        // the size instead. An empty explanation gives no lines.
        const std::size_t end = std::min(explanation.find('\n', start + 1), explanation.size());
        lines.push_back(explanation.substr(start + 1, end - start - 1));
        start = end;
    }
    return lines;
}

std::string fault(const std::string& what, const std::string& file,
                  const std::string& explanation) {
    return what + "\n-- file --\n" + file + "\n-- explanation --" + explanation;
}

// Where the reading of `bytes`, read in blocks of `block_size`, failed with
// one detail line (a word that is no number, or a data row past the last
// there may be), and `hint` is the one hint: "", else what broke.
std::string fault_in_the_one_hint(const std::string& bytes, std::size_t block_size,
                                  const std::string& hint) {
    const test::Explained explained = test::explain_file(bytes, block_size);
    std::size_t details = 0;
    std::vector<std::string> hints;
    for (const std::string& said : lines_of(explained.lines)) {
        if (said.find("' is not a whole number from ") != std::string::npos ||
            said.find("' is data row 311; ") != std::string::npos)
            ++details;
        else
            hints.push_back(said);
    }
    if (explained.passed || details != 1)
        return fault("not the one detail line of a failed reading", bytes, explained.lines);
    if (hints != std::vector<std::string>{hint})
        return fault("not the one hint: " + hint, bytes, explained.lines);
    return "";
}

} // namespace

// Changes one number of a valid file and expects one hint that gives its place, the number found
// and the number that belongs there. Then it puts the old number back and reads the file again, so
// the advice is proved to work and not just to be worded as expected.
std::string fault_in_mistyped_number_hint(std::uint64_t seed, std::size_t block_size) {
    Random random(seed);
    Matrix m = random_matrix(random);
    // The number changed: a count (half the time), a row total, a column
    // total or the grand total.
    const std::int64_t kind = uniform(random, 0, 5);
    // Kinds 0 to 2 are counts, 3 a row total, 4 a column total and 5 the grand total; the last two
    // stand in the TOTAL row, which is row -1.
    const int row = kind <= 3 ? static_cast<int>(uniform(random, 0, m.rows - 1)) : -1;
    const int column = kind <= 2   ? static_cast<int>(uniform(random, 0, m.columns - 1))
                       : kind == 3 ? m.columns
                       : kind == 4 ? static_cast<int>(uniform(random, 0, m.columns - 1))
                                   : m.columns;
    File file = file_of(random, m);
    const std::int64_t original = m.number(row, column);
    constexpr std::int64_t least = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    std::int64_t changed = original;
    // Half the tries stay within 100 of the original, like a small slip, and the others range over
    // all 32-bit values. A draw of 0, or clamping at a limit, can give the original again, which
    // would leave the file valid, so the loop draws until the number differs.
    while (changed == original)
        changed = uniform(random, 0, 1) == 0
                      ? std::clamp(original + uniform(random, -100, 100), least, most)
                      : uniform(random, least, most);
    const std::size_t line =
        row < 0 ? static_cast<std::size_t>(m.rows) + 1 : static_cast<std::size_t>(row) + 1;
    const std::size_t word = static_cast<std::size_t>(column) + 1;
    // Written without a plus sign or leading zero, so the word in the file is exactly the text the
    // expected hint quotes.
    file.lines[line][word] = std::to_string(changed);
    const std::string bytes = file.text();

    const std::string place =
        (row < 0 ? std::string("TOTAL row") : "row '" + row_name(row) + "'") + ", column '" +
        (column < m.columns ? column_name(column) : std::string("TOTAL")) + "'";
    const std::string hint = "m.mtx" + file.location(line, word) + ": " + place + ": " +
                             std::to_string(original) + " in place of " + std::to_string(changed) +
                             " would make every total agree";
    const test::Explained explained = test::explain_file(bytes, block_size);
    std::vector<std::string> hints;
    std::size_t details = 0;
    for (const std::string& said : lines_of(explained.lines)) {
        if (said.find(": the counts add up to ") != std::string::npos)
            ++details;
        else
            hints.push_back(said);
    }
    // A changed count upsets three sums: its row's, its column's and the grand total's. A changed
    // total disagrees only with the counts it sums, which gives one line.
    if (explained.passed || details != (kind <= 2 ? 3u : 1u))
        return fault("not the detail lines of one changed number", bytes, explained.lines);
    if (hints != std::vector<std::string>{hint})
        return fault("not the one hint: " + hint, bytes, explained.lines);
    file.lines[line][word] = std::to_string(original);
    const test::Explained mended = test::explain_file(file.text(), block_size);
    if (!mended.passed)
        return fault("the change the hint names does not mend the file", file.text(), mended.lines);
    return "";
}

// Removes one value from a data row or inserts one, leaving the row's name alone, and expects the
// hint to name that row's line and how many values it holds.
std::string fault_in_row_per_line_hint(std::uint64_t seed, std::size_t block_size) {
    Random random(seed);
    Matrix m = random_matrix(random);
    File file = file_of(random, m);
    const auto row = static_cast<std::size_t>(uniform(random, 0, m.rows - 1));
    std::vector<std::string>& words = file.lines[row + 1];
    const bool removed = uniform(random, 0, 1) == 0;
    // Word 0 is the name, so positions start at 1. Removing can take any value up to the row total
    // at `columns` + 1; inserting can also go one further, after the last word.
    const auto value =
        static_cast<std::ptrdiff_t>(uniform(random, 1, m.columns + (removed ? 1 : 2)));
    if (removed)
        words.erase(words.begin() + value);
    else
        words.insert(words.begin() + value, written(random, uniform(random, -999, 999)));
    const std::string bytes = file.text();
    // A whole row holds `columns` + 1 values, so it now has one fewer or one more. The singular "1
    // value" comes up when a matrix of one column loses a value.
    const int values = m.columns + (removed ? 0 : 2);
    const std::string hint = "m.mtx:" + std::to_string(row + 2) + ": row '" +
                             row_name(static_cast<int>(row)) + "' has " + std::to_string(values) +
                             (values == 1 ? " value" : " values") + " on its line, not " +
                             std::to_string(m.columns + 1);
    return fault_in_the_one_hint(bytes, block_size, hint);
}

// Puts one word too many on the column name line, which makes it seem that there is one more
// response column than the rows have values for.
std::string fault_in_column_name_hint(std::uint64_t seed, std::size_t block_size) {
    Random random(seed);
    Matrix m = random_matrix(random);
    File file = file_of(random, m);
    std::vector<std::string>& names = file.lines[0];
    const auto at = static_cast<std::size_t>(uniform(random, 0, m.columns));
    if (uniform(random, 0, 1) == 0) // a heading, before the names or among them
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at), "Question");
    else // a name split at a blank: C12 as C1 and 2
        names.insert(names.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                     std::to_string(uniform(random, 1, 9)));
    const std::string bytes = file.text();
    // Counted after the insertion: 3 columns and TOTAL make 4 names, the extra word makes 5, and
    // the hint must say 5 names against 4 values.
    const std::size_t k = names.size();
    if (m.columns == 30) { // 31 response columns now: refused as too many, with no hint
        const test::Explained explained = test::explain_file(bytes, block_size);
        return explained.lines.find(" names, but each row holds ") == std::string::npos
                   ? ""
                   : fault("a hint for too many response columns", bytes, explained.lines);
    }
    const std::string hint = "m.mtx:1: the column name line holds " + std::to_string(k) +
                             " names, but each row holds " + std::to_string(k - 1) +
                             " values after its name: a name with a blank in it, or a heading "
                             "over the row names? Join a name's words with '_', or remove the "
                             "heading";
    return fault_in_the_one_hint(bytes, block_size, hint);
}

// Inserts a second word after a row's name, as if the name had a blank in it. The word must not be
// a number, or the row would look like one with a value too many, which is another hint.
std::string fault_in_row_name_hint(std::uint64_t seed, std::size_t block_size) {
    Random random(seed);
    Matrix m = random_matrix(random);
    File file = file_of(random, m);
    const auto row = static_cast<std::size_t>(uniform(random, 0, m.rows - 1));
    std::vector<std::string>& words = file.lines[row + 1];
    const std::string second = uniform(random, 0, 1) == 0 ? "York" : "x";
    words.insert(words.begin() + 1, second);
    const std::string bytes = file.text();
    const std::string hint = "m.mtx:" + std::to_string(row + 2) + ": row '" +
                             row_name(static_cast<int>(row)) + "' is followed by '" + second +
                             "': a row name holds no blank; join its words with '_'";
    return fault_in_the_one_hint(bytes, block_size, hint);
}

// Spreads one data row over two lines and makes one value somewhere a word. The split loses no
// value, so the word must be the one detail, and no hint may blame the length of a row's line,
// save in the case worked out below.
std::string fault_in_split_row_hint(std::uint64_t seed, std::size_t block_size) {
    Random random(seed);
    Matrix m = random_matrix(random);
    File file = file_of(random, m);
    // About half the data rows get a number for a name, so that a line beginning with a number may
    // be either a row or the rest of one.
    for (int i = 0; i < m.rows; ++i)
        if (uniform(random, 0, 1) == 0)
            file.lines[static_cast<std::size_t>(i) + 1][0] =
                written(random, uniform(random, -999, 999));
    // The value made a word: line `line` (from 0), word `word` (from 1).
    const auto line = static_cast<std::size_t>(uniform(random, 1, m.rows + 1));
    const auto word = static_cast<std::size_t>(uniform(random, 1, m.columns + 1));
    file.lines[line][word] = uniform(random, 0, 1) == 0 ? "n/a" : "x";
    // The data row split after its name and `kept` values.
    const auto split = static_cast<std::size_t>(uniform(random, 1, m.rows));
    // At least one value moves to the next line: with `kept` at `columns` only the row total does,
    // and with 0 the name is left alone on its line.
    const auto kept = static_cast<std::size_t>(uniform(random, 0, m.columns));
    std::vector<std::string>& first = file.lines[split];
    std::vector<std::string> continuation(first.begin() + static_cast<std::ptrdiff_t>(kept) + 1,
                                          first.end());
    first.resize(kept + 1);
    // The values must be copied before the resize drops them. Inserting into `lines` may move its
    // elements, so `first` must not be used after this.
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(split) + 1, continuation);
    // `line` and `word` still count as before the split. With `kept` = 2, word 3 is the first to
    // move; if that is the word put in, the second line begins with a word, as a new row does, and
    // naming the short line before it is allowed.
    const bool begins_continuation = line == split && word == kept + 1;

    const std::string bytes = file.text();
    const test::Explained explained = test::explain_file(bytes, block_size);
    std::size_t details = 0;
    bool row_line_named = false;
    for (const std::string& said : lines_of(explained.lines)) {
        if (said.find("' is not a whole number from ") != std::string::npos)
            ++details;
        row_line_named = row_line_named || said.find(" on its line, not ") != std::string::npos;
    }
    if (explained.passed || details != 1)
        return fault("not the one detail line of the word", bytes, explained.lines);
    if (row_line_named && !begins_continuation)
        return fault("a row's line named, where the fault is the word", bytes, explained.lines);
    return "";
}

} // namespace check
