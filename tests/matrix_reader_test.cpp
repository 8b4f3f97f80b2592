// The reading stage: a matrix file's bytes give the whole matrix, or one
// refusal whose messages (and, while explaining, detail lines) say why.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "matrix_reader.h"
#include "mending_hints.h"
#include "messages.h"
#include "run_case.h"
#include "support.h"

namespace {

// The unnamed namespace keeps this type apart from the different struct Case in
// tests/mending_hints_test.cpp, so both files can be linked into one program.
struct Case {
    const char* name;
    std::string bytes;
    bool explaining;
    std::string refused; // what the refusal writes; empty: the matrix is read
};

// googletest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of Case. Without it a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Reading : public testing::TestWithParam<Case> {
  protected:
    // Members are built in the order they are declared, and the reader is bound to *table and
    // *places, so both must stand above it. Destruction runs the other way and ends the reader
    // first.
    std::unique_ptr<rowshare::MatrixTable> table = std::make_unique<rowshare::MatrixTable>();
    std::unique_ptr<rowshare::MatrixPlaces> places = std::make_unique<rowshare::MatrixPlaces>();
    rowshare::MatrixReader reader{*table, *places};
    rowshare::Refusal refusal;
};

TEST_P(Reading, GivesTheMatrixOrOneRefusal) {
    const Case& c = GetParam();
    test::TextInput input(c.bytes);
    refusal.start("m.mtx");
    const rowshare::MatrixReading read = reader.read(*input, "m.mtx", c.explaining, refusal);
    ASSERT_NE(read.matrix == nullptr, read.refusal == nullptr);
    std::ostringstream written;
    refusal.write(written);
    EXPECT_EQ(written.str(), c.refused);
    if (!c.refused.empty()) {
        EXPECT_EQ(read.refusal, &refusal);
        return;
    }
    ASSERT_NE(read.matrix, nullptr);
    const rowshare::MatrixTable& t = read.matrix->table;
    // While explaining, the matrix can be read again for its places.
    EXPECT_EQ(read.matrix->reader != nullptr, c.explaining);
    // The total column is set apart: two response columns.
    EXPECT_EQ(t.column_count, 2);
    EXPECT_EQ(t.row_count, 2);
    EXPECT_STREQ(t.column_names[0], "YES");
    EXPECT_STREQ(t.row_names[1].data(), "FEMALE");
    EXPECT_EQ(t.counts[1][1], 20);
    EXPECT_EQ(t.row_totals[0], 40);
    EXPECT_EQ(t.column_totals[1], 30);
    EXPECT_EQ(t.grand_total, 60);
    if (c.explaining) {
        const rowshare::MatrixPlaces& kept = *read.matrix->reader->read_again_explaining(
            *read.matrix->input, "m.mtx", refusal.details());
        EXPECT_EQ(kept.column_names[2], "TOTAL");
        EXPECT_EQ(kept.position_of(kept.grand_total_at()).line, 4u);
        EXPECT_EQ(kept.position_of(kept.grand_total_at()).column, 13u);
    }
}

std::string detail(const std::string& where, const std::string& text) {
    return "\nm.mtx" + where + ": " + text;
}

// A case that is read must use the example matrix, because the test body checks that matrix's
// names and numbers. The two cases of a repeated name share their bytes, which shows that
// explaining adds its detail line after unchanged messages. In "YES NO YES TOTAL" the second YES
// begins at column 8, hence ":1:8".
INSTANTIATE_TEST_SUITE_P(
    Files, Reading,
    testing::Values(
        Case{"TheExample", test::example_matrix, false, ""},
        Case{"TheExampleExplained", test::example_matrix, true, ""},
        Case{"ARepeatedName", "YES NO YES TOTAL\n", false,
             test::duplicate_name("YES", 3) + test::loading_failed("m.mtx")},
        Case{"ARepeatedNameExplained", "YES NO YES TOTAL\n", true,
             test::duplicate_name("YES", 3) + test::loading_failed("m.mtx") +
                 detail(":1:8", "column 3 repeats the name of column 1")},
        Case{"TooManyResponses", test::many_names(32), false, test::too_many_responses("m.mtx")},
        Case{"ShortOfValues", "A B TOTAL\nR 1 2\n", false, test::short_of_values("m.mtx")},
        Case{"AnInvalidValueExplained", "A B TOTAL\nR 1 x 1\nTOTAL 1 0 1\n", true,
             test::invalid_value("x", "m.mtx") +
                 detail(":2:5", "row 'R', column 'B': 'x' is not a whole number from "
                                "-2147483648 to 2147483647")},
        Case{"NoDataRow", "A B TOTAL\nTOTAL 0 0 0\n", false, test::no_rows_or_columns("m.mtx")}),
    test::NamedByField());

// A file's refusal says nothing of the file before it.
TEST(Reading, StartsAnewForEachFile) {
    // A plain TEST does not use the fixture, so the objects are made here. One reader, table,
    // places and refusal serve both files, since state carried over is what is tested.
    auto table = std::make_unique<rowshare::MatrixTable>();
    auto places = std::make_unique<rowshare::MatrixPlaces>();
    rowshare::MatrixReader reader(*table, *places);
    rowshare::Refusal refusal;
    test::TextInput bad("A A TOTAL\n");
    refusal.start("a.mtx");
    EXPECT_EQ(reader.read(*bad, "a.mtx", true, refusal).matrix, nullptr);
    test::TextInput good(test::example_matrix);
    // The refusal has been through a.mtx by now. The empty text expected at the end shows that
    // none of its messages outlives this start and the second reading.
    refusal.start("b.mtx");
    EXPECT_NE(reader.read(*good, "b.mtx", true, refusal).matrix, nullptr);
    std::ostringstream written;
    refusal.write(written);
    EXPECT_EQ(written.str(), "");
}

// While explaining, the reading keeps where each row name stands, the token
// TOTAL among them where it was read.
struct PlacesCase {
    const char* name;
    std::string bytes;
    bool read_whole;
    // Lines and columns count from 1. For a refused file only the names reached before the stop
    // are listed.
    std::vector<rowshare::TextPosition> names_at;
};

void PrintTo(const PlacesCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadingPlaces : public testing::TestWithParam<PlacesCase> {};

TEST_P(ReadingPlaces, AreKeptWhileExplaining) {
    const PlacesCase& c = GetParam();
    auto table = std::make_unique<rowshare::MatrixTable>();
    auto places = std::make_unique<rowshare::MatrixPlaces>();
    rowshare::MatrixReader reader(*table, *places);
    rowshare::Refusal refusal;
    refusal.start("m.mtx");
    test::TextInput input(c.bytes);
    const bool read_whole = reader.read(*input, "m.mtx", true, refusal).matrix != nullptr;
    EXPECT_EQ(read_whole, c.read_whole);
    // Of a file read whole the places are counted where they are asked for.
    if (read_whole)
        reader.read_again_explaining(*input, "m.mtx", refusal.details());
    ASSERT_EQ(places->row_names_read(), static_cast<int>(c.names_at.size()));
    for (std::size_t i = 0; i < c.names_at.size(); ++i) {
        SCOPED_TRACE("row name " + std::to_string(i));
        EXPECT_EQ(places->row_name_at(static_cast<int>(i)).line, c.names_at[i].line);
        EXPECT_EQ(places->row_name_at(static_cast<int>(i)).column, c.names_at[i].column);
    }
}

// Values are taken by count and not by line. In the second file R2 has its three numbers after 9,
// so "extra" at 3:10 becomes a row name, and R3 is then refused as its first value. In the third,
// 12 is read and the "x" glued to it is refused as the next value, so R is the only name kept.
INSTANTIATE_TEST_SUITE_P(
    Files, ReadingPlaces,
    testing::Values(PlacesCase{"AFileReadWhole",
                               "A TOTAL\nR 1 1\nTOTAL 1 1 notes here\n",
                               true,
                               {{2, 1}, {3, 1}}},
                    PlacesCase{"AValueTooManyOnALine",
                               "A B TOTAL\nR1 1 2 3\nR2 4 5 9 extra\nR3 12x 1 13\nTOTAL 17 8 25\n",
                               false,
                               {{2, 1}, {3, 1}, {3, 10}}},
                    PlacesCase{"ANumberGluedToWhatFollows",
                               "A B TOTAL\nR 12x 3 15\nTOTAL 12 3 15\n",
                               false,
                               {{2, 1}}}),
    test::NamedByField());

// While explaining, the reading keeps where every number begins (its sign or
// first digit) and, from the tokens read, the words of each line: a token
// glued to the number before it goes on that number's word.
TEST(ReadingPlaces, KeepWhereEveryNumberBeginsAndTheWordsOfEachLine) {
    const std::string bytes = "A B TOTAL\n\tR1  7 +08\n 15 R2 1-2 -1\nTOTAL 8 6\t14 tail\n";
    for (const std::size_t block : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
        SCOPED_TRACE("blocks of " + std::to_string(block) + " bytes");
        auto table = std::make_unique<rowshare::MatrixTable>();
        auto places = std::make_unique<rowshare::MatrixPlaces>();
        rowshare::MatrixReader reader(*table, *places);
        rowshare::Refusal refusal;
        refusal.start("m.mtx");
        test::TextInput input(bytes, block);
        ASSERT_NE(reader.read(*input, "m.mtx", true, refusal).matrix, nullptr);
        // The places are counted where they are asked for: the file read again.
        reader.read_again_explaining(*input, "m.mtx", refusal.details());
        const auto at = [&places](std::uint64_t offset) {
            const rowshare::TextPosition position = places->position_of(offset);
            return std::to_string(position.line) + ":" + std::to_string(position.column);
        };
        constexpr int total_row = rowshare::BodyStop::total_row;
        EXPECT_EQ(at(places->number_at(0, 0)), "2:6");
        EXPECT_EQ(at(places->number_at(0, 1)), "2:8");
        EXPECT_EQ(at(places->number_at(0, 2)), "3:2");
        EXPECT_EQ(at(places->number_at(1, 0)), "3:8");
        EXPECT_EQ(at(places->number_at(1, 1)), "3:9");
        EXPECT_EQ(at(places->number_at(1, 2)), "3:12");
        EXPECT_EQ(at(places->number_at(total_row, 0)), "4:7");
        EXPECT_EQ(at(places->number_at(total_row, 1)), "4:9");
        EXPECT_EQ(at(places->grand_total_at()), "4:11");
        std::string words;
        for (const rowshare::LineWords& line : rowshare::words_of_lines(*places))
            words += std::to_string(line.line) + ":" + std::to_string(line.words) + " ";
        // The text after the grand total is not read: the words so far.
        EXPECT_EQ(words, "2:3 3:4 4:4 ");
    }
}

// Where the reading stops, the words of its line are counted to its end.
TEST(ReadingPlaces, TheLineWhereTheReadingStoppedIsCountedToItsEnd) {
    for (const char* bytes : {"A B TOTAL\nR 1 x 2 3 4\n", "A B TOTAL\nR 12x 3 15\n"}) {
        SCOPED_TRACE(bytes);
        auto table = std::make_unique<rowshare::MatrixTable>();
        auto places = std::make_unique<rowshare::MatrixPlaces>();
        rowshare::MatrixReader reader(*table, *places);
        rowshare::Refusal refusal;
        refusal.start("m.mtx");
        test::TextInput input(bytes, 3);
        ASSERT_EQ(reader.read(*input, "m.mtx", true, refusal).matrix, nullptr);
        const std::vector<rowshare::LineWords> lines = rowshare::words_of_lines(*places);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].line, 2u);
        EXPECT_EQ(lines[0].words, std::string(bytes).ends_with("4\n") ? 6u : 4u);
    }
}

} // namespace
