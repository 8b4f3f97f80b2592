// The hot paths of a conversion: formatting one cell, computing and formatting
// a row of 30 percentages, reading a body of 310 rows by 30 columns, and
// copying a long trailing text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "fixed_point.h"
#include "fixed_text.h"
#include "input_file.h"
#include "matrix_body.h"
#include "percentage_report.h"

namespace {

// The fixed seed makes each run of one build time the same numbers. The second argument is at
// least 2001 and the first at most 1999, so the total is never zero and the count stays below it.
std::vector<double> percentages(std::size_t count) {
    std::mt19937 random(1);
    std::uniform_int_distribution<int> share(1, 1999);
    std::vector<double> values;
    for (std::size_t i = 0; i < count; ++i)
        values.push_back(rowshare::percentage(share(random), 2000 + share(random)));
    return values;
}

// One number cell as the report writes it: two blanks and the field.
void FormatCell(benchmark::State& state) {
    // The values are made before the timed loop, so the random draws don't count towards the time
    // of a cell.
    const auto values = percentages(4096);
    const int places = static_cast<int>(state.range(0));
    // write_fixed_field is given no buffer size, so the room is reserved beforehand from the same
    // width and blanks as in the call below. The width of places + 4 leaves three digits and the
    // point: 100.0 at one place fills 5.
    std::vector<char> line(rowshare::max_fixed_field(places + 4, 2));
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask walks round the 4096 values: index 4096 becomes 0 again. It works only for a
        // power of two, so 4095 must change together with the count above.
        char* end =
            rowshare::write_fixed_field(line.data(), values[i++ & 4095], places, places + 4, 2);
        // Nothing else uses the characters written, so without these two calls the compiler could
        // leave out the work being timed.
        benchmark::DoNotOptimize(end);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(FormatCell)->Arg(0)->Arg(1)->Arg(4)->Arg(8);

// The yardstick for FormatCell: same seed, count and mask, hence the same numbers in the same
// order, but with no width or leading blanks asked for.
void FormatCellWithLibrary(benchmark::State& state) {
    const auto values = percentages(4096);
    const int places = static_cast<int>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(test::library_fixed(values[i++ & 4095], places));
}
BENCHMARK(FormatCellWithLibrary)->Arg(1)->Arg(8);

// The counts and their total are fixed before the loop; a pass computes thirty percentages and
// formats each at one decimal place.
void ComputeAndFormatRow(benchmark::State& state) {
    std::mt19937 random(2);
    std::uniform_int_distribution<int> count(0, 1999);
    std::vector<int> counts(30);
    std::int64_t total = 0;
    // The draw is stored in the cell first and then added, so the total is exactly the sum of the
    // thirty counts.
    for (int& c : counts)
        total += c = count(random);
    std::vector<char> line(30 * rowshare::max_fixed_field(5, 2));
    for (auto _ : state) {
        // Each pass starts again at the front of the buffer; within a pass, the end of one field
        // is where the next begins.
        char* out = line.data();
        for (const int c : counts)
            out = rowshare::write_fixed_field(out, rowshare::percentage(c, total), 1, 5, 2);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    // An item is a cell, not a row, so the rate reported is cells per second.
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(ComputeAndFormatRow);

// The file is built once, outside the timing. Its row, column and grand totals are summed from the
// very counts written, so the body agrees with itself.
void ReadBody(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "rowshare-bench-body.mtx";
    {
        std::mt19937 random(3);
        std::uniform_int_distribution<int> count(0, 1999);
        std::string body;
        std::vector<long> column_totals(30);
        long grand = 0;
        for (int r = 0; r < 310; ++r) {
            body += "ITEM";
            body += std::to_string(r);
            long row = 0;
            for (int c = 0; c < 30; ++c) {
                const int v = count(random);
                body += "  ";
                body += std::to_string(v);
                row += v;
                column_totals[c] += v;
            }
            grand += row;
            body += "  ";
            body += std::to_string(row);
            body += "\r\n";
        }
        body += "TOTAL";
        for (const long t : column_totals) {
            body += " ";
            body += std::to_string(t);
        }
        body += " ";
        body += std::to_string(grand);
        body += "\r\n";
        // Binary mode keeps the CR LF pairs as they were built.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(body.data(), 1, body.size(), file);
        std::fclose(file);
    }
    auto table = std::make_unique<rowshare::MatrixTable>();
    std::ostringstream err;
    for (auto _ : state) {
        // A new reader opens the file in each pass, so opening is part of the time measured, while
        // the table is reused.
        rowshare::DosTextInput input;
        test::open_input_file(input, path.string());
        // The file made above has no heading line to take the number of columns from, so it is set
        // here and must match the 30 written per row.
        table->column_count = 30;
        if (!rowshare::load_matrix_body(input, *table, "bench", err))
            state.SkipWithError("body refused");
    }
    // The size is asked of the file itself, so this has to come before the file is removed.
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(ReadBody);

// Copying 32 MB of trailing text with CR LF line ends, to /dev/null: the
// reading, the test of every block and the hand-over to the stream.
void CopyTrailingText(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "rowshare-bench-notes.txt";
    {
        std::string notes;
        // The text ends at the first whole line that reaches 33554432 bytes: 684785 lines of 49
        // bytes, 33 bytes over.
        while (notes.size() < (32u << 20))
            notes += "Notes on the survey, kept with the matrix file.\r\n";
        std::FILE* file = std::fopen(path.c_str(), "wb");
        std::fwrite(notes.data(), 1, notes.size(), file);
        std::fclose(file);
    }
    for (auto _ : state) {
        rowshare::DosTextInput input;
        test::open_input_file(input, path.string());
        std::FILE* sink = std::fopen("/dev/null", "wb");
        {
            // The output gets only the descriptor, which the stream goes on owning; the inner
            // scope ends the output before fclose closes it.
            rowshare::DosTextOutput output;
            output.start(::fileno(sink));
            rowshare::copy_rest(input, output);
            // Flushing inside the loop counts the bytes still held back in the time, and lets a
            // failed write show.
            if (!output.flush())
                state.SkipWithError("copy failed");
        }
        std::fclose(sink);
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
    std::filesystem::remove(path);
}
BENCHMARK(CopyTrailingText);

} // namespace

BENCHMARK_MAIN();
