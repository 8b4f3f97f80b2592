#include "percentage_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "fixed_cells.h"
#include "fixed_point.h"

namespace rowshare {

namespace {

constexpr int total_width = 6;
constexpr std::string_view total_caption = "  TOTAL RESPONSES";

// The length of each row name, at most max_name_length.
using NameLengths = std::array<std::uint8_t, max_rows>;

// The longest row name's length, and each one's in `lengths`.
int longest_row_name(const MatrixTable& table, NameLengths& lengths) {
    std::size_t longest = 0;
    for (int i = 0; i < table.row_count; ++i) {
        const std::size_t length = table.row_name_lengths[static_cast<std::size_t>(i)];
        lengths[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length);
        longest = std::max(longest, length);
    }
    return static_cast<int>(longest);
}

// `count` blanks, as many as they are (write_blanks stores sixteen at once,
// in the room the caller has left for them).
char* write_any_blanks(char* out, int count) {
    for (; count > 16; count -= 16)
        out = fixed_cells::write_blanks(out, 16);
    return fixed_cells::write_blanks(out, count);
}

// The heading, made in place in the output: the name column's blanks, each
// response column's name right-aligned in places + 6 (never cut), then the
// caption of the totals.
void write_heading(const MatrixTable& table, int places, int name_width, DosTextOutput& output) {
    const int width = places + 6;
    const std::size_t most = static_cast<std::size_t>(name_width) + 16 +
                             static_cast<std::size_t>(table.column_count) *
                                 (static_cast<std::size_t>(std::max(width, max_name_length)) + 16) +
                             total_caption.size();
    char* out = write_any_blanks(output.room(most), name_width);
    for (int j = 0; j < table.column_count; ++j) {
        const char* const name = table.column_names[j];
        const std::size_t length = std::strlen(name);
        out = write_any_blanks(out, std::max(width - static_cast<int>(length), 0));
        std::memcpy(out, name, length);
        out += length;
    }
    std::memcpy(out, total_caption.data(), total_caption.size());
    output.made(out + total_caption.size());
}

// Writes a number cell at `out`: two blanks, then the percentage in
// places + 4 characters, or a bare 0 where it is zero.
char* write_percentage(char* out, double value, int places) {
    // Only an exact zero is written bare; a tiny nonzero share still goes through the fixed-point
    // form. At two places the zero is seven blanks and a 0, the usual 8 characters.
    if (value != 0.0)
        return write_fixed_field(out, value, places, places + 4, 2);
    for (int i = 0; i < places + 5; ++i)
        *out++ = ' ';
    *out++ = '0';
    return out;
}

// The same at `places` (0 to 3) known when compiled: the usual cell inline.
template <int places> char* write_percentage(char* out, double value) {
    std::uint64_t scaled = 0;
    if (fixed_cells::quickly_scaled<places>(value, scaled)) [[likely]]
        return fixed_cells::write_report_cell<places>(out, scaled);
    return write_percentage(out, value, places);
}

// The usual cells from the row's first on, made by a loop that calls
// nothing, so that what it needs stays in registers; returns how many it
// made, `out` moved past them. Where the row's counts are all 0 or more
// (`counts_unsigned`), no share is above 100, and the loop need not test
// each share's size.
template <int places, bool counts_unsigned>
std::size_t write_usual_cells(char*& out, const std::int32_t* counts, std::int64_t total,
                              double* percentages, std::size_t cells) {
    char* at = out;
    std::size_t j = 0;
    for (; j < cells; ++j) {
        const double value = percentage(counts[j], total);
        percentages[j] = value;
        std::uint64_t scaled = 0;
        const bool usual = counts_unsigned
                               ? fixed_cells::quickly_scaled_share<places>(value, scaled)
                               : fixed_cells::quickly_scaled<places>(value, scaled);
        if (!usual) [[unlikely]]
            break;
        at = fixed_cells::write_report_cell<places>(at, scaled);
    }
    out = at;
    return j;
}

// A data row's cells at `places` (0 to 3), which the row loop's caller
// chose: each count's percentage of the row's recomputed total put in the
// row of the table, then written from there while it is at hand; the usual
// ones first, and from the first cell they leave on, the rest by the
// general loop. `counts_unsigned`: as the body reader marked the row.
template <int places>
char* write_cells(char* out, const std::int32_t* counts, std::int64_t total, bool counts_unsigned,
                  double* percentages, int count, int /*places*/) {
    const auto cells = static_cast<std::size_t>(count);
    std::size_t j = counts_unsigned
                        ? write_usual_cells<places, true>(out, counts, total, percentages, cells)
                        : write_usual_cells<places, false>(out, counts, total, percentages, cells);
    for (; j < cells; ++j) {
        percentages[j] = percentage(counts[j], total);
        out = write_percentage<places>(out, percentages[j]);
    }
    return out;
}
template <>
char* write_cells<-1>(char* out, const std::int32_t* counts, std::int64_t total,
                      bool /*counts_unsigned*/, double* percentages, int count, int places) {
    for (int j = 0; j < count; ++j) {
        percentages[j] = percentage(counts[j], total);
        out = write_percentage(out, percentages[j], places);
    }
    return out;
}

// The row's name, left-aligned in `name_width` (at most max_name_length +
// 3): the name array and blanks stored whole, the blanks reaching past it.
char* write_row_name(char* out, const Name& name, std::size_t length, int name_width) {
    std::memcpy(out, name.data(), sizeof(Name));
    fixed_cells::write_blanks(out + length, 16);
    fixed_cells::write_blanks(out + length + 16, 16);
    return out + name_width;
}

template <int cell_places>
void write_data_rows(MatrixTable& table, const ComputedTotals& totals, int places, int name_width,
                     const NameLengths& name_lengths, DosTextOutput& output) {
    // Each line is made in place in the output, with room for the widest
    // cells it can hold: the line end before it, the name column and the
    // blanks stored past it, every number cell, and the row total's two
    // blanks and its digits (a 64-bit total takes at most 20 characters) with
    // the blanks stored past them.
    const std::size_t most =
        2 + static_cast<std::size_t>(name_width) + 32 +
        static_cast<std::size_t>(table.column_count) * max_fixed_field(places + 4, 2) + 2 + 20 + 16;
    for (int i = 0; i < table.row_count; ++i) {
        char* out = output.room(most);
        *out++ = '\r';
        *out++ = '\n';
        out = write_row_name(out, table.row_names[i], name_lengths[static_cast<std::size_t>(i)],
                             name_width);
        out = write_cells<cell_places>(out, table.counts[i].data(), totals.computed_row_totals[i],
                                       table.counts_unsigned[static_cast<std::size_t>(i)],
                                       table.percentages[i], table.column_count, places);
        out = fixed_cells::write_blanks(out, 2);
        const std::int64_t total = totals.computed_row_totals[i];
        out = total >= 0 && total < 1'000'000
                  ? fixed_cells::write_six_place_integer(out, static_cast<std::uint64_t>(total))
                  : write_integer_field(out, total, total_width);
        output.made(out);
    }
    output.write("\n\n");
}

// The TOTAL line, made in place in the output: "TOTAL" ending below the
// longest row name, then each column total in places + 4 and the grand total
// in six, two blanks before each (never cut).
void write_total_line(const MatrixTable& table, const ComputedTotals& totals, int places,
                      int longest_name, DosTextOutput& output) {
    constexpr std::string_view total_label = "TOTAL  ";
    // A 64-bit total takes at most 20 characters, and write_integer_field
    // may store 16 more.
    const std::size_t field_room = static_cast<std::size_t>(std::max(places + 4, 20)) + 2 + 16;
    const std::size_t most = static_cast<std::size_t>(max_name_length) + 16 + total_label.size() +
                             static_cast<std::size_t>(table.column_count + 1) * field_room;
    char* out = write_any_blanks(output.room(most), std::max(longest_name - 4, 0));
    std::memcpy(out, total_label.data(), total_label.size());
    out += total_label.size();
    for (int j = 0; j < table.column_count; ++j)
        out = write_integer_field(fixed_cells::write_blanks(out, 2),
                                  totals.computed_column_totals[j], places + 4);
    out = write_integer_field(fixed_cells::write_blanks(out, 2), totals.computed_grand_total,
                              total_width);
    output.made(out);
}

} // namespace

Outcome write_percentage_report(MatrixTable& table, const ComputedTotals& totals, int places,
                                DosTextInput& input, DosTextOutput& output, std::ostream& err) {
    if (const int status = dmatrix(table.row_count, table.column_count, table.percentages, err))
        return Outcome::end_of_run(status);
    NameLengths name_lengths;
    const int longest_name = longest_row_name(table, name_lengths);
    write_heading(table, places, longest_name + 3, output);
    // The cells of the usual places are made inline, each as its own kind.
    const int name_width = longest_name + 3;
    switch (places) {
    case 0:
        write_data_rows<0>(table, totals, places, name_width, name_lengths, output);
        break;
    case 1:
        write_data_rows<1>(table, totals, places, name_width, name_lengths, output);
        break;
    case 2:
        write_data_rows<2>(table, totals, places, name_width, name_lengths, output);
        break;
    case 3:
        write_data_rows<3>(table, totals, places, name_width, name_lengths, output);
        break;
    default:
        write_data_rows<-1>(table, totals, places, name_width, name_lengths, output);
        break;
    }
    write_total_line(table, totals, places, longest_name, output);
    copy_rest(input, output);
    output.write("\n\n");
    return Outcome::done();
}

} // namespace rowshare
