#include "body_tokens.h"

#include <algorithm>
#include <cstdint>

namespace rowshare {

namespace {

constexpr int total_row = BodyStop::total_row;

// How many values of the row named `index` were read: all, or as many as
// the reading took before it stopped in that row.
int values_read(const MatrixTable& table, const MatrixPlaces& places, int index, bool total) {
    const BodyStop& stop = places.stop;
    const bool stopped_inside =
        stop.kind == BodyStop::Kind::invalid_value || stop.kind == BodyStop::Kind::input_ended;
    const int row = total ? total_row : index;
    if (stopped_inside && stop.row == row && (total || index >= table.row_count))
        return stop.values_read;
    if (!total && index >= table.row_count)
        return 0; // a data row past the last there may be
    return table.column_count + 1;
}

std::uint64_t number_offset(const MatrixPlaces& places, int row, int column, int columns) {
    if (row == total_row)
        return column < columns ? places.column_total_at[static_cast<std::size_t>(column)]
                                : places.grand_total_at;
    const auto r = static_cast<std::size_t>(row);
    return column < columns ? places.count_at[r][static_cast<std::size_t>(column)]
                            : places.row_total_at[r];
}

} // namespace

std::vector<BodyToken> tokens_read(const MatrixTable& table, const MatrixPlaces& places) {
    std::vector<BodyToken> tokens;
    const int columns = table.column_count;
    for (int index = 0; index < places.row_names_read; ++index) {
        const bool total = places.total_row_read && index == places.row_names_read - 1;
        const int row = total ? total_row : index;
        tokens.push_back({BodyToken::Kind::row_name,
                          places.row_name_at[static_cast<std::size_t>(index)], row, -1});
        const int values = values_read(table, places, index, total);
        for (int column = 0; column < values; ++column)
            tokens.push_back({BodyToken::Kind::number,
                              places.position_of(number_offset(places, row, column, columns)), row,
                              column});
    }
    if (places.stop.kind == BodyStop::Kind::invalid_value)
        tokens.push_back({BodyToken::Kind::invalid, places.stop.invalid_at, places.stop.row,
                          places.stop.values_read});
    std::vector<TextPosition> glued;
    for (const std::uint64_t start : places.marks.glued_starts)
        glued.push_back(places.position_of(start));
    auto before = [](TextPosition a, TextPosition b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    };
    for (BodyToken& token : tokens)
        token.starts_glued = std::binary_search(glued.begin(), glued.end(), token.at, before);
    return tokens;
}

} // namespace rowshare
