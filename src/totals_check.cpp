#include "totals_check.h"

#include "failure_reason.h"
#include "message.h"
#include "percentage_report.h"
#include "replacement_file.h"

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

void warn_replacing(const std::string& percentage_path, std::ostream& out) {
    write_message(out, {"\nWARNING: File ", percentage_path, " will be replaced"});
}

Outcome write_percentage_file(ReplacementFile& file, const std::string& path,
                              std::string_view matrix_file, MatrixTable& table, int places,
                              DosTextInput& input, DosTextOutput& output, std::ostream& err,
                              std::ostream& out) {
    if (file.replaces_entry())
        warn_replacing(path, out);
    int error = 0;
    if (!file.open()) {
        error = file.error();
    } else {
        output.start(file.descriptor());
        const Outcome report = write_percentage_report(table, places, input, output, err);
        if (report.ends_run())
            return report;
        // What was read is not the whole matrix file: nothing is replaced.
        if (input.read_error() != 0)
            return Outcome::refused();
        if (!output.flush()) {
            error = output.error();
        } else {
            auto commit = file.commit();
            if (commit == ReplacementFile::Commit::name_taken) {
                // Another run made the file since the check: it is replaced now.
                warn_replacing(path, out);
                commit = file.commit();
            }
            if (commit == ReplacementFile::Commit::done)
                return Outcome::done();
            error = file.error();
        }
    }
    write_message(err, {"\nERROR: Cannot write percentage file ", path,
                        " for matrix file: ", matrix_file, " (", failure_reason(error), ")"});
    return Outcome::refused();
}

} // namespace rowshare
