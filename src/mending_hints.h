// What --explain says would mend a matrix file that failed in its reading or
// in its totals check: the number that would make the totals agree, the line
// that breaks one row per line, a number glued to what follows it, commas or
// semicolons for separators, TOTAL in other letters, UTF-16 text, lines
// ending with CR alone, a column name line of one name more than the rows
// hold values, a row name of two words. Each hint is a line of the file's explanation, after
// its detail lines (the UTF-16 and CR hints before them), and only where its
// condition holds.
#pragma once

#include "dos_text_input.h"
#include "explanation.h"
#include "matrix_table.h"
#include "mended_copy.h"
#include "totals_check.h"

namespace rowshare {

// The hints for a file whose reading failed (not a failed read): its column
// name line, or its body where `places.stop` says where that stopped.
// `glued` is the word of the first glued number read. A hint that tells
// which line to change is given only where `copy`, the file with that line
// changed as told, reads further: where its reading fails at a later line,
// or not at all, and reads the word the file failed at as it stands in a
// well-formed file (a row's name where it begins its line, a value where it
// does not, or text after the grand total).
void add_reading_hints(const MatrixTable& table, const MatrixPlaces& places, const GluedWord& glued,
                       MendedCopy& copy, Explanation& lines);

// The hints for a file read whole whose totals disagree with its counts.
void add_totals_hints(const MatrixTable& table, const ComputedTotals& totals,
                      const MatrixPlaces& places, const GluedWord& glued, Explanation& lines);

// The words on each line that holds a token of the body, as far as it was
// read (and to the end of the line where the reading stopped): the line
// number and its words, in order.
struct LineWords {
    std::uint64_t line;
    std::uint64_t words;
};
std::vector<LineWords> words_of_lines(const MatrixPlaces& places);

} // namespace rowshare
