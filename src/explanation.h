// What --explain says of a matrix file that failed: detail lines that name
// where in the file the fault is and why, in the form editors and build tools
// read ("file:line:column: text"). A stage adds them to the file's refusal
// (refusal.h) as it finds the fault.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "dos_text_input.h"
#include "matrix_table.h"

namespace rowshare {

class Explanation {
  public:
    // A new matrix file, named `file_name` as the command line gave it.
    void start(std::string_view file_name);

    // "FILE: text", "FILE:LINE: text" and "FILE:LINE:COLUMN: text", the text
    // joined from its parts.
    using Parts = std::initializer_list<std::string_view>;
    void add(Parts text);
    void add_at_line(std::uint64_t line, Parts text);
    void add_at(TextPosition at, Parts text);
    // "FILE: text" before every line added.
    void add_first(Parts text);
    // Drops the lines added: the file failed for a reason its message says.
    void drop_lines() { lines_.clear(); }

    // Writes each line, after a line end, in one write.
    void write(std::ostream& err) const;

  private:
    void add_line(std::initializer_list<std::uint64_t> numbers, Parts text);

    std::string file_name_;
    std::vector<std::string> lines_;
};

// Where the reading of a matrix file's body stopped, where it failed.
struct BodyStop {
    enum class Kind { none, input_ended, invalid_value, too_many_rows, no_rows_or_columns };
    Kind kind = Kind::none;
    // The row it stopped in (a data row's index, or total_row), and how many
    // of its values were read: where the input ended or a value was invalid.
    int row = 0;
    int values_read = 0;
    bool inside_row = false;
    // Where the invalid value stands.
    TextPosition invalid_at;
    // The words after the last token read, up to the end of its line.
    std::uint64_t words_after = 0;
    // The line of the detail line said at the stop and the row it names
    // (no_row where it names none).
    std::uint64_t detail_line = 0;
    int detail_row = no_row;

    static constexpr int total_row = -1;
    static constexpr int no_row = -2;
};

// A token of the body as it was read: a row name (the token TOTAL among
// them), a number, or the invalid value the reading stopped at.
struct BodyToken {
    enum class Kind { row_name, number, invalid };
    Kind kind;
    TextPosition at; // a number's where its offset is looked up
    int row;         // a data row's index, or BodyStop::total_row
    int column;      // a number's column: the response columns, then the total
    bool starts_glued = false;
    // Where a number begins (its sign or first digit), as an offset in the
    // text: marks gives its line and column.
    std::uint64_t offset = 0;
};

// The record of a reading of a matrix file, kept only where one is asked
// (a refused file read again for --explain, a mended copy read for a hint):
// where its parts stand, what the detail lines and the hints name.
struct MatrixPlaces {
    // The column name line's number (that of the last line with text, where
    // none held more than white space), whether it held more, and its names
    // whole, as on the line.
    std::uint64_t name_line = 0;
    bool column_names_found = false;
    std::array<std::string, max_names> column_names;
    // The first ',' or ';' of the column name line, or NUL where it holds
    // neither.
    char name_line_separator = '\0';
    // Every token of the body read, in order, and where each row's name
    // stands among them (the data rows', then the token TOTAL where it was
    // read).
    std::vector<BodyToken> tokens;
    std::vector<std::size_t> row_starts;
    // The first data row named TOTAL in other letters, or -1.
    int other_case_total_row = -1;
    TextMarks marks;
    BodyStop stop;
    // Whether the file is UTF-16 text: it begins with a byte order mark, or
    // every second byte of its first line is NUL. Whether its lines end with
    // CR alone, as far as it was read.
    bool utf16_text = false;
    bool lines_end_with_cr_alone = false;

    TextPosition position_of(std::uint64_t offset) const { return marks.position_of(offset); }

    // How many row names were read, whether the last was TOTAL, and where
    // the one read `index`th stands.
    int row_names_read() const { return static_cast<int>(row_starts.size()); }
    bool total_row_read() const {
        return !row_starts.empty() && tokens[row_starts.back()].row == BodyStop::total_row;
    }
    TextPosition row_name_at(int index) const {
        return tokens[row_starts[static_cast<std::size_t>(index)]].at;
    }
    // Where the number read in `column` of `row` (a data row's index, or
    // BodyStop::total_row for the TOTAL row read) begins.
    std::uint64_t number_at(int row, int column) const {
        const std::size_t name = row == BodyStop::total_row
                                     ? row_starts.back()
                                     : row_starts[static_cast<std::size_t>(row)];
        return tokens[name + 1 + static_cast<std::size_t>(column)].offset;
    }

    // Where the grand total begins, where the TOTAL row was read whole: its
    // number is the last token read.
    std::uint64_t grand_total_at() const { return tokens.back().offset; }

    // A new matrix file: nothing found yet.
    void start() {
        name_line = 0;
        column_names_found = false;
        name_line_separator = '\0';
        tokens.clear();
        row_starts.clear();
        other_case_total_row = -1;
        marks.clear();
        stop = {};
        utf16_text = false;
        lines_end_with_cr_alone = false;
    }
};

// A row name as the report shows it: up to its first NUL.
inline std::string_view shown_name(const Name& name) {
    return name.data();
}

// `word` as a detail line shows it: whole where it has at most `most` bytes,
// else its first `most` (fewer where a UTF-8 character would be split: it
// is left out whole) and "...".
std::string cut_to_show(std::string_view word, std::size_t most);

// A data row as the detail lines and hints name it: row 'NAME'.
inline std::string row_label(const Name& name) {
    return "row '" + std::string(shown_name(name)) + "'";
}

} // namespace rowshare
