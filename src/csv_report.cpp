#include "csv_report.h"

#include "fixed_point.h"
#include "mtrx_alc.h"
#include "percentage_report.h"

namespace rowshare {

namespace {

// A percentage with `places` decimals and nothing around it.
void append_percentage(std::string& record, double value, int places) {
    const std::size_t at = record.size();
    record.resize(at + max_fixed_field(0, 0));
    char* const end = write_fixed_field(record.data() + at, value, places, 0, 0);
    record.resize(static_cast<std::size_t>(end - record.data()));
}

void write_header(const MatrixTable& table, DosTextOutput& output, std::string& record) {
    record.clear();
    for (int j = 0; j <= table.column_count; ++j) {
        record += ',';
        append_csv_field(record, table.column_names[j]);
    }
    record += '\n';
    output.write(record);
}

void write_data_rows(const MatrixTable& table, const ComputedTotals& totals, int places,
                     DosTextOutput& output, std::string& record) {
    for (int i = 0; i < table.row_count; ++i) {
        record.clear();
        append_csv_field(record, table.row_names[i].data());
        for (int j = 0; j < table.column_count; ++j) {
            record += ',';
            append_percentage(record, table.percentages[i][j], places);
        }
        record += ',';
        record += std::to_string(totals.computed_row_totals[i]);
        record += '\n';
        output.write(record);
    }
}

void write_total_record(const MatrixTable& table, const ComputedTotals& totals, int places,
                        DosTextOutput& output, std::string& record) {
    record = "TOTAL";
    for (int j = 0; j < table.column_count; ++j) {
        record += ',';
        append_percentage(record,
                          percentage(totals.computed_column_totals[j], totals.computed_grand_total),
                          places);
    }
    record += ',';
    record += std::to_string(totals.computed_grand_total);
    record += '\n';
    output.write(record);
}

} // namespace

void append_csv_field(std::string& record, std::string_view text) {
    if (text.find_first_of(",\"") == std::string_view::npos) {
        record += text;
        return;
    }
    record += '"';
    for (const char c : text) {
        if (c == '"')
            record += '"';
        record += c;
    }
    record += '"';
}

Outcome write_csv_report(MatrixTable& table, const ComputedTotals& totals, int places,
                         DosTextOutput& output, std::ostream& err) {
    if (const int status = dmatrix(table.row_count, table.column_count, table.percentages, err))
        return Outcome::end_of_run(status);
    compute_percentages(table, totals);
    std::string record;
    write_header(table, output, record);
    write_data_rows(table, totals, places, output, record);
    write_total_record(table, totals, places, output, record);
    return Outcome::done();
}

} // namespace rowshare
