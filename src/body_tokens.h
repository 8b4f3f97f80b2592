// The tokens of a matrix file's body as the reading took them, rebuilt from
// the places it kept while explaining: what the hints and the check of a
// mended copy look at.
#pragma once

#include <vector>

#include "explanation.h"
#include "matrix_table.h"

namespace rowshare {

// A token of the body as it was read: a row name (the token TOTAL among
// them), a number, or the invalid value the reading stopped at.
struct BodyToken {
    enum class Kind { row_name, number, invalid };
    Kind kind;
    TextPosition at;
    int row;    // a data row's index, or BodyStop::total_row
    int column; // a number's column: the response columns, then the total
    bool starts_glued = false;
};

// Every token of the body read, in order.
std::vector<BodyToken> tokens_read(const MatrixTable& table, const MatrixPlaces& places);

} // namespace rowshare
