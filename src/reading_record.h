// What a reading of a matrix file records where one is asked of it (a refused
// file read again for --explain, a mended copy read to check a hint): where
// each part stands, in `places`, and where and why the reading stopped, as
// detail lines. The readers tell it what they read through the input they
// read (DosTextInput::record()); a plain reading records nothing.
#pragma once

#include <cstdint>
#include <string>

#include "dos_text_input.h"
#include "explanation.h"
#include "matrix_table.h"

namespace rowshare {

// A place of the body that holds a value: a data row (its index) or the
// TOTAL row (BodyStop::total_row), and its column (the number of response
// columns for the row's total).
struct BodyPlace {
    int row;
    int column;
};

class ReadingRecord {
  public:
    // Records into `places` (started for the file) and `lines` the reading
    // of `table`.
    ReadingRecord(Explanation& lines, MatrixPlaces& places, const MatrixTable& table)
        : lines_(lines), places_(places), table_(table) {}

    // The search for the column name line, on `input`. Each line it reads
    // begins here; the first one read is `text` (`length` bytes stored).
    void name_search_line(DosTextInput& input);
    void first_line(const char* text, std::size_t length);
    // The line being read is longer than the buffer; `text` is what it begins with.
    void name_line_too_long(const char* text);
    // The search ended with the buffer holding `text`: at a line feed where
    // `at_line_feed`, else at the end of the input. The body's lines are
    // counted by `input` from here.
    void name_line_found(const char* text, bool at_line_feed, DosTextInput& input);
    // The names of the column name line, whose text begins at `text`: the
    // name stored as column `column`, or one repeating column `repeated`.
    void column_name(int column, const char* name);
    void repeated_name(const char* text, const char* name, int column, int repeated);
    // More response columns than a table holds.
    void too_many_responses();

    // The body: a number read at `place`, beginning at the offset `start`.
    void number(BodyPlace place, std::uint64_t start) {
        places_.tokens.push_back(
            {BodyToken::Kind::number, {}, place.row, place.column, false, start});
    }
    // A row name (or the token TOTAL, where `total`) read at `at`.
    void row_name(const Name& name, std::size_t length, bool total, TextPosition at);
    // Whether the data rows ended with the input rather than at TOTAL.
    void rows_ended_with_input(bool ended) { rows_ended_with_input_ = ended; }
    // Where the reading of the body stopped: a data row past the last one
    // a table holds; the input ended at `place`; an invalid value at `place`
    // (the token `input` read last); no response column or no data row.
    void too_many_rows(int row);
    void input_ended(BodyPlace place, const DosTextInput& input);
    void invalid_value(BodyPlace place, const DosTextInput& input);
    void no_rows_or_columns();
    // After a stop: the rest of its line read for its words, and the first
    // glued word to its end.
    void read_on_after_stop(DosTextInput& input);

  private:
    void stop_at(BodyStop::Kind kind, BodyPlace place, std::uint64_t detail_line, int detail_row);
    void end_before_total_row(const DosTextInput& input);
    void ctrl_z(const DosTextInput& input);
    std::string row_label(int row) const;

    Explanation& lines_;
    MatrixPlaces& places_;
    const MatrixTable& table_;
    // The search for the column name line: the line being read, where it
    // began, and the line whose text the buffer holds (an empty line leaves
    // it as it was).
    std::uint64_t line_ = 0;
    std::uint64_t line_start_ = 0;
    std::uint64_t text_line_ = 0;
    // Where the row name or the token TOTAL read last begins.
    TextPosition name_at_;
    bool rows_ended_with_input_ = false;
};

} // namespace rowshare
