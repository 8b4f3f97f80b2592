#include "totals_check.h"

#include <algorithm>
#include <string>

#include "mending_hints.h"
#include "message.h"

namespace rowshare {

namespace {

// The row of `counts` summed, and added to the column sums.
std::int64_t add_row(const std::int32_t* counts, int columns, std::int64_t* column_sums) {
    std::int64_t row_sum = 0;
    for (int j = 0; j < columns; ++j) {
        row_sum += counts[j];
        column_sums[j] += counts[j];
    }
    return row_sum;
}

// Two rows at once, each column sum loaded and stored once for both: the
// compiler adds several counts of each row at a time.
void add_two_rows(const std::int32_t* first, const std::int32_t* second, int columns,
                  std::int64_t* column_sums, std::int64_t* row_sums) {
    std::int64_t first_sum = 0;
    std::int64_t second_sum = 0;
    for (int j = 0; j < columns; ++j) {
        const std::int64_t a = first[j];
        const std::int64_t b = second[j];
        first_sum += a;
        second_sum += b;
        column_sums[j] += a + b;
    }
    row_sums[0] = first_sum;
    row_sums[1] = second_sum;
}

void recompute_totals(const MatrixTable& table, ComputedTotals& totals) {
    const int columns = table.column_count;
    std::int64_t* const column_sums = totals.computed_column_totals.data();
    std::int64_t* const row_sums = totals.computed_row_totals.data();
    std::fill_n(column_sums, columns, std::int64_t{0});
    int i = 0;
    for (; i + 1 < table.row_count; i += 2)
        add_two_rows(table.counts[i].data(), table.counts[i + 1].data(), columns, column_sums,
                     row_sums + i);
    if (i < table.row_count)
        row_sums[i] = add_row(table.counts[i].data(), columns, column_sums);
    // Exact in 64 bits, as every sum is: the grand total of the row sums.
    std::int64_t grand_total = 0;
    for (int r = 0; r < table.row_count; ++r)
        grand_total += row_sums[r];
    totals.computed_grand_total = grand_total;
}

// Stops at the first difference; explain_disagreements repeats the same comparisons to find them
// all, so the two must change together.
bool totals_agree(const MatrixTable& table, const ComputedTotals& totals) {
    for (int i = 0; i < table.row_count; ++i)
        if (totals.computed_row_totals[i] != table.row_totals[i])
            return false;
    for (int j = 0; j < table.column_count; ++j)
        if (totals.computed_column_totals[j] != table.column_totals[j])
            return false;
    return totals.computed_grand_total == table.grand_total;
}

// The line of a total that disagrees with its counts.
void explain_total(Explanation& explanation, TextPosition at, std::string_view total,
                   std::string_view named, std::int64_t computed, std::int32_t written) {
    explanation.add_at(at, {named, "the counts add up to ", std::to_string(computed), ", the ",
                            total, " says ", std::to_string(written)});
}

// One line for each total that disagrees with its counts, where it stands:
// the rows first, then the columns, then the grand total.
void explain_disagreements(const MatrixTable& table, const MatrixPlaces& places,
                           const ComputedTotals& totals, Explanation& explanation) {
    for (int i = 0; i < table.row_count; ++i)
        if (totals.computed_row_totals[i] != table.row_totals[i])
            explain_total(explanation, places.position_of(places.number_at(i, table.column_count)),
                          "row total", row_label(table.row_names[i]) + ": ",
                          totals.computed_row_totals[i], table.row_totals[i]);
    for (int j = 0; j < table.column_count; ++j)
        if (totals.computed_column_totals[j] != table.column_totals[j])
            explain_total(explanation, places.position_of(places.number_at(BodyStop::total_row, j)),
                          "TOTAL row", "column '" + places.column_names[j] + "': ",
                          totals.computed_column_totals[j], table.column_totals[j]);
    if (totals.computed_grand_total != table.grand_total)
        explain_total(explanation, places.position_of(places.grand_total_at()), "grand total", "",
                      totals.computed_grand_total, table.grand_total);
}

} // namespace

bool check_totals(const Matrix& matrix, std::string_view file_name, ComputedTotals& totals,
                  Refusal& refusal) {
    recompute_totals(matrix.table, totals);
    if (totals_agree(matrix.table, totals))
        return true;
    write_message(
        refusal.messages(),
        {"\nERROR: Recalculated and input totals are not equal for matrix file: ", file_name});
    refusal.note_mendable();
    // While explaining, the places are those of the file read again (with
    // the whole word of a glued number, which the hints may show).
    const MatrixPlaces* places = matrix.places;
    if (places == nullptr && matrix.reader != nullptr)
        places = matrix.reader->read_again_explaining(*matrix.input, matrix.file_name,
                                                      refusal.details());
    if (places == nullptr)
        return false;
    explain_disagreements(matrix.table, *places, totals, refusal.details());
    const GluedWord none;
    add_totals_hints(matrix.table, totals, *places,
                     matrix.input != nullptr ? matrix.input->glued_word() : none,
                     refusal.details());
    return false;
}

} // namespace rowshare
