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
    // Drops the lines added: the file failed for a reason its message says.
    void drop_lines() { lines_.clear(); }

    // Writes each line, after a line end, in one write.
    void write(std::ostream& err) const;

  private:
    void add_line(std::initializer_list<std::uint64_t> numbers, Parts text);

    std::string file_name_;
    std::vector<std::string> lines_;
};

// Where the parts of a matrix file stand, kept only while explaining: what
// the detail lines name.
struct MatrixPlaces {
    // The column name line's number (that of the last line with text, where
    // none held more than white space), whether it held more, and its names
    // whole, as on the line.
    std::uint64_t name_line = 0;
    bool column_names_found = false;
    std::array<std::string, max_names> column_names;
    // Where each row name read stands (the data rows', then the token TOTAL
    // where it was read), and how many were read.
    std::array<TextPosition, max_rows + 1> row_name_at;
    int row_names_read = 0;
    // Where the row totals, column totals and grand total stand.
    std::array<TextPosition, max_rows> row_total_at;
    std::array<TextPosition, max_responses> column_total_at;
    TextPosition grand_total_at;

    // A new matrix file: nothing found yet.
    void start() {
        name_line = 0;
        column_names_found = false;
        row_names_read = 0;
    }
};

// What a reader is given while explaining: where to say what is wrong, and
// where to keep where things stand.
struct Explaining {
    Explanation& lines;
    MatrixPlaces& places;
};

// A row name as the report shows it: up to its first NUL.
inline std::string_view shown_name(const Name& name) {
    return name.data();
}

} // namespace rowshare
