#include "totals_check.h"

#include "message.h"

namespace rowshare {

namespace {

void recompute_totals(MatrixTable& table) {
    table.computed_grand_total = 0;
    for (int j = 0; j < table.column_count; ++j)
        table.computed_column_totals[j] = 0;
    for (int i = 0; i < table.row_count; ++i) {
        table.computed_row_totals[i] = 0;
        for (int j = 0; j < table.column_count; ++j) {
            const std::int64_t count = table.counts[i][j];
            table.computed_row_totals[i] += count;
            table.computed_column_totals[j] += count;
            table.computed_grand_total += count;
        }
    }
}

bool totals_agree(const MatrixTable& table) {
    for (int i = 0; i < table.row_count; ++i)
        if (table.computed_row_totals[i] != table.row_totals[i])
            return false;
    for (int j = 0; j < table.column_count; ++j)
        if (table.computed_column_totals[j] != table.column_totals[j])
            return false;
    return table.computed_grand_total == table.grand_total;
}

// The line of a total that disagrees with its counts.
void explain_total(Explanation& explanation, TextPosition at, std::string_view total,
                   std::string_view named, std::int64_t computed, std::int32_t written) {
    explanation.add_at(at, {named, "the counts add up to ", std::to_string(computed), ", the ",
                            total, " says ", std::to_string(written)});
}

// One line for each total that disagrees with its counts, where it stands:
// the rows first, then the columns, then the grand total.
void explain_disagreements(const MatrixTable& table, Explanation& explanation) {
    for (int i = 0; i < table.row_count; ++i)
        if (table.computed_row_totals[i] != table.row_totals[i])
            explain_total(explanation, explanation.row_total_at[i], "row total",
                          "row '" + std::string(shown_name(table.row_names[i])) + "': ",
                          table.computed_row_totals[i], table.row_totals[i]);
    for (int j = 0; j < table.column_count; ++j)
        if (table.computed_column_totals[j] != table.column_totals[j])
            explain_total(explanation, explanation.column_total_at[j], "TOTAL row",
                          "column '" + explanation.column_names[j] + "': ",
                          table.computed_column_totals[j], table.column_totals[j]);
    if (table.computed_grand_total != table.grand_total)
        explain_total(explanation, explanation.grand_total_at, "grand total", "",
                      table.computed_grand_total, table.grand_total);
}

} // namespace

bool check_totals(MatrixTable& table, std::string_view file_name, std::ostream& err,
                  Explanation* explanation) {
    recompute_totals(table);
    if (totals_agree(table))
        return true;
    write_message(
        err, {"\nERROR: Recalculated and input totals are not equal for matrix file: ", file_name});
    if (explanation != nullptr)
        explain_disagreements(table, *explanation);
    return false;
}

} // namespace rowshare
