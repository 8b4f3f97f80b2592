// The reading of one matrix file, as one stage with one result: the whole
// matrix (column names, data rows, TOTAL row), or the refusal that says why
// there is none. A read of the file that fails while the matrix is read is
// decided here, and replaces whatever the reading would have said; one that
// fails in the trailing text, after the grand total, is decided where that
// text is copied (percentage_file.cpp) or read to its end (read_to_the_end).
#pragma once

#include <ostream>
#include <string_view>

#include "dos_text_input.h"
#include "explanation.h"
#include "matrix_table.h"
#include "refusal.h"

namespace rowshare {

// A matrix file read whole: its table (the response columns counted without
// the total column), and while explaining where its parts stand and its
// input, from which a refusal's hints may read the rest of a word.
class MatrixReader;
struct Matrix {
    const MatrixTable& table;
    const MatrixPlaces* places = nullptr; // where they are known already
    // While explaining: the input, read again for the places where the file
    // is refused, by `reader`, under the name `file_name`.
    DosTextInput* input = nullptr;
    MatrixReader* reader = nullptr;
    std::string_view file_name = {};
};

// The result of a reading: the matrix, or else the refusal.
struct MatrixReading {
    const Matrix* matrix = nullptr;
    const Refusal* refusal = nullptr;
};

// Reads matrix files into a table and the places kept for --explain, both
// held for the whole run so that their storage is reserved once.
class MatrixReader {
  public:
    MatrixReader(MatrixTable& table, MatrixPlaces& places) : table_(table), places_(places) {}
    MatrixReader(const MatrixReader&) = delete;
    MatrixReader& operator=(const MatrixReader&) = delete;

    // Reads the matrix file open as `input`, named `file_name` as the command
    // line gave it, up to the last digit of its grand total; where it is
    // refused, `refusal` (started for this file) says why. While `explaining`,
    // the refusal has its detail lines, the matrix its places, and `input`
    // counts lines.
    MatrixReading read(DosTextInput& input, std::string_view file_name, bool explaining,
                       Refusal& refusal);

    // Reads a copy of a matrix file as read() does while explaining, but for
    // its hints: true where it reads whole (up to its grand total). The
    // table and places say what was read.
    bool read_for_check(DosTextInput& input, Refusal& refusal);

    // Reads the file `input` read again from its start, explaining: its
    // detail lines to `lines` (the messages, given already, are dropped), its
    // places counted, and the word of its first glued number read to its end.
    // The table is read again too. Null where the file cannot
    // be read again (a pipe of more than DosTextInput::most_kept bytes).
    const MatrixPlaces* read_again_explaining(DosTextInput& input, std::string_view file_name,
                                              Explanation& lines);

    // Reads the rest of the input and sets it aside, as a conversion would
    // copy it: false, with the refusal saying so, where a read fails.
    static bool read_to_the_end(DosTextInput& input, std::string_view file_name, Refusal& refusal);

  private:
    bool read_parts(DosTextInput& input, std::string_view file_name, std::ostream& said);
    bool read_column_names(DosTextInput& input, std::string_view file_name, std::ostream& said);
    // read_parts() with a record of what is read, into the places and `lines`.
    bool read_recorded(DosTextInput& input, std::string_view file_name, std::ostream& said,
                       Explanation& lines);

    MatrixTable& table_;
    MatrixPlaces& places_;
    Matrix matrix_{table_, nullptr};
};

} // namespace rowshare
