#include "csv_report.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "fixed_cells.h"
#include "fixed_point.h"
#include "mtrx_alc.h"
#include "percentage_report.h"

namespace rowshare {

namespace {

// A percentage with `places` decimals and nothing around it, at `out`, which
// has room for max_fixed_field(0, 0) bytes; returns its end. The usual places
// are known when compiled, so that the usual number is made inline.
template <int places> char* put_percentage(char* out, double value, int /*places*/) {
    return write_fixed_number_cell<places>(out, value);
}
template <> char* put_percentage<-1>(char* out, double value, int places) {
    return write_fixed_number(out, value, places);
}

char* put_integer(char* out, std::int64_t value) {
    // A 64-bit integer takes at most 20 characters.
    return std::to_chars(out, out + 24, value).ptr;
}

// A name as a field: quoted where it holds a comma or a double quote (at
// most twice its length and two quotes).
char* put_name(char* out, std::string_view name) {
    if (std::none_of(name.begin(), name.end(), [](char c) { return c == ',' || c == '"'; })) {
        std::memcpy(out, name.data(), name.size());
        return out + name.size();
    }
    *out++ = '"';
    for (const char c : name) {
        if (c == '"')
            *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

void write_header(const MatrixTable& table, DosTextOutput& output) {
    // Each name of at most 21 characters, quoted: at most 45 and its comma.
    std::string record(
        static_cast<std::size_t>(table.column_count + 1) * (2 * max_name_length + 3) + 1, ' ');
    char* out = record.data();
    for (int j = 0; j <= table.column_count; ++j) {
        *out++ = ',';
        out = put_name(out, table.column_names[j]);
    }
    *out++ = '\n';
    output.write(std::string_view(record.data(), static_cast<std::size_t>(out - record.data())));
}

// The fields after a record's name: each share, then the total, and the CR
// LF, at `out`; returns the record's end.
template <int cell_places>
char* put_shares(char* out, const double* shares, int count, int places, std::int64_t total) {
    for (int j = 0; j < count; ++j) {
        *out++ = ',';
        out = put_percentage<cell_places>(out, shares[j], places);
    }
    *out++ = ',';
    out = put_integer(out, total);
    *out++ = '\r';
    *out++ = '\n';
    return out;
}

// The records, each made in place in the output in room for `most` bytes,
// the widest record's. A data row's percentages are made as its record is,
// each put in the table and written from there while it is at hand.
template <int cell_places>
void write_records(MatrixTable& table, const ComputedTotals& totals, int places,
                   DosTextOutput& output) {
    // Room for the widest record: a quoted name, every number field and its
    // comma, the total, the line end.
    const std::size_t most =
        2 * max_name_length + 2 +
        static_cast<std::size_t>(table.column_count + 1) * (1 + max_fixed_field(0, 0)) + 1 + 24 + 2;
    for (int i = 0; i < table.row_count; ++i) {
        compute_row_percentages(table, totals, i);
        char* const out = put_name(output.room(most), table.row_names[i].data());
        output.made(put_shares<cell_places>(out, table.percentages[i], table.column_count, places,
                                            totals.computed_row_totals[i]));
    }
    std::vector<double> shares(static_cast<std::size_t>(table.column_count));
    for (int j = 0; j < table.column_count; ++j)
        shares[static_cast<std::size_t>(j)] =
            percentage(totals.computed_column_totals[j], totals.computed_grand_total);
    char* const out = put_name(output.room(most), "TOTAL");
    output.made(put_shares<cell_places>(out, shares.data(), table.column_count, places,
                                        totals.computed_grand_total));
}

} // namespace

Outcome write_csv_report(MatrixTable& table, const ComputedTotals& totals, int places,
                         DosTextOutput& output, std::ostream& err) {
    if (const int status = dmatrix(table.row_count, table.column_count, table.percentages, err))
        return Outcome::end_of_run(status);
    write_header(table, output);
    switch (places) {
    case 0:
        write_records<0>(table, totals, places, output);
        break;
    case 1:
        write_records<1>(table, totals, places, output);
        break;
    case 2:
        write_records<2>(table, totals, places, output);
        break;
    case 3:
        write_records<3>(table, totals, places, output);
        break;
    default:
        write_records<-1>(table, totals, places, output);
        break;
    }
    return Outcome::done();
}

} // namespace rowshare
