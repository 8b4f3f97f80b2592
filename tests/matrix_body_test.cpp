/*
 * Checks how the body of a matrix file, its data rows and TOTAL row, is read into a table from
 * text held in memory. Each test hands a column count and raw bytes to one helper, which runs the
 * loader and returns its verdict, its error text, the table and whatever input is left. Accepted
 * bodies are checked by the table and by where the reading stopped, refused ones by the exact
 * error text. No state is shared between tests, as each read builds its own table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "matrix_body.h"
#include "messages.h"
#include "support.h"

namespace {

struct Body {
    bool ok = false;
    std::string err;
    std::string rest;
    std::unique_ptr<rowshare::MatrixTable> table = std::make_unique<rowshare::MatrixTable>();
};

Body read_body(int columns, const std::string& bytes) {
    Body body;
    test::TextInput input(bytes);
    // The column count must be in the table before the load: nothing in the bytes gives it, and it
    // decides how many numbers make up a row.
    body.table->column_count = columns;
    std::ostringstream err;
    body.ok = rowshare::load_matrix_body(*input, *body.table, "m.mtx", err);
    body.err = err.str();
    // Read only after the load, from the same input, so this is exactly what the loader left
    // unread.
    body.rest = test::read_all(*input);
    return body;
}

// The names of the rows read, the TOTAL row's last; each data row's length
// as the table holds it checked on the way.
std::vector<std::string> row_names(const rowshare::MatrixTable& table) {
    std::vector<std::string> names;
    // The bound is inclusive because the TOTAL row's name is stored at index row_count, right
    // after the data rows.
    for (int i = 0; i <= table.row_count; ++i) {
        names.emplace_back(table.row_names[i].data());
        if (i < table.row_count) {
            EXPECT_EQ(table.row_name_lengths[static_cast<std::size_t>(i)], names.back().size())
                << names.back();
        }
    }
    return names;
}

class ExampleSpread : public testing::TestWithParam<std::string> {};

TEST_P(ExampleSpread, GivesTheSameTable) {
    const Body body = read_body(2, GetParam());
    ASSERT_TRUE(body.ok) << body.err;
    const auto& t = *body.table;
    EXPECT_EQ(t.row_count, 2);
    EXPECT_EQ(row_names(t), (std::vector<std::string>{"MALE", "FEMALE", "TOTAL"}));
    EXPECT_EQ(t.counts[0][0], 30);
    EXPECT_EQ(t.counts[0][1], 10);
    EXPECT_EQ(t.counts[1][0], 0);
    EXPECT_EQ(t.counts[1][1], 20);
    EXPECT_EQ(t.row_totals[0], 40);
    EXPECT_EQ(t.row_totals[1], 20);
    EXPECT_EQ(t.column_totals[0], 30);
    EXPECT_EQ(t.column_totals[1], 30);
    EXPECT_EQ(t.grand_total, 60);
    // The rest starts at the line end after 60, and carriage returns are gone from it even where
    // the bytes hold "\r\n".
    EXPECT_EQ(body.rest, "\nnotes\n");
}

// Line ends count as any other blank, so one row may span lines or several share one. In the third
// layout +0 reads as 0 and 020 as decimal 20, not octal 16.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ExampleSpread,
    testing::Values("MALE 30 10 40\nFEMALE 0 20 20\nTOTAL 30 30 60\nnotes\n",
                    "MALE 30 10 40\r\nFEMALE 0 20 20\r\nTOTAL 30 30 60\r\nnotes\r\n",
                    "\r\n\r\n  MALE\r\n30\r\n\t10 40 FEMALE +0\r\n020 20\r\n\r\nTOTAL 30\r\n"
                    "30\v\f60\r\nnotes\r\n",
                    "MALE 30 10 40 FEMALE 0 20 20 TOTAL 30 30 60\nnotes\n"),
    test::NamedAfterPrint());

TEST(MatrixBody, NamesOtherThanTheExactTokenTotalAreDataRows) {
    const Body body = read_body(1, "TOTALS 1 1 Total 2 2 total 3 3 007 4 4 TOTAL 10 10");
    ASSERT_TRUE(body.ok) << body.err;
    EXPECT_EQ(row_names(*body.table),
              (std::vector<std::string>{"TOTALS", "Total", "total", "007", "TOTAL"}));
    // 007 is a name because it stands where a name is due; its count is the 4 after it.
    EXPECT_EQ(body.table->counts[3][0], 4);
    EXPECT_EQ(body.rest, "");
}

TEST(MatrixBody, LongRowNamesKeepTheirFirst21Characters) {
    // The second name has 30 characters. Its last nine, VWXYZ1234, must be skipped, not read as
    // the first count; the two rows stay separate though their stored names are equal.
    const Body body = read_body(1, "ABCDEFGHIJKLMNOPQRSTU 1 1 ABCDEFGHIJKLMNOPQRSTUVWXYZ1234 -7 -7 "
                                   "TOTAL -6 -6 tail");
    ASSERT_TRUE(body.ok) << body.err;
    EXPECT_EQ(row_names(*body.table), (std::vector<std::string>{"ABCDEFGHIJKLMNOPQRSTU",
                                                                "ABCDEFGHIJKLMNOPQRSTU", "TOTAL"}));
    EXPECT_EQ(body.table->counts[1][0], -7);
    EXPECT_EQ(body.rest, " tail");
}

TEST(MatrixBody, TheTrailingTextBeginsRightAfterTheLastDigitOfTheGrandTotal) {
    EXPECT_EQ(read_body(1, "R 5 5 TOTAL 5 5").rest, "");
    EXPECT_EQ(read_body(1, "R 5 5 TOTAL 5 5abc\n").rest, "abc\n");
    EXPECT_EQ(read_body(1, "R 5 5 TOTAL 5 5 more text\nline 2").rest, " more text\nline 2");
    // The byte 0x1A ends the input, as in DOS text files, so nothing after it is left to read.
    EXPECT_EQ(read_body(1, "R 5 5 TOTAL 5 5\x1a ignored").rest, "");
}

TEST(MatrixBody, HoldsTheLargestTable) {
    std::string bytes;
    std::string values;
    for (int c = 0; c < 30; ++c)
        values += " 1";
    for (int r = 0; r < 310; ++r)
        bytes += "ROW" + std::to_string(r) + values + " 30\n";
    std::string totals;
    for (int c = 0; c < 30; ++c)
        totals += " 310";
    const Body fits = read_body(30, bytes + "TOTAL" + totals + " 9300\n");
    ASSERT_TRUE(fits.ok) << fits.err;
    EXPECT_EQ(fits.table->row_count, 310);
    EXPECT_EQ(fits.table->row_names[309].data(), std::string("ROW309"));
    EXPECT_EQ(fits.table->grand_total, 9300);

    // A 311th row is one too many. The totals still stand for 310 rows, yet the row count is what
    // gets reported.
    const Body refused =
        read_body(30, bytes + "ROW310" + values + " 30\nTOTAL" + totals + " 9300\n");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.err, test::too_many_rows("m.mtx"));
}

struct RefusalCase {
    int columns;
    std::string bytes;
    std::string err;
};

// GoogleTest prints a case through this function, which shows the bytes alone: cases that differ
// only in their column count look the same.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << '"' << test::visible(c.bytes) << '"';
}

class MatrixBodyRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(MatrixBodyRefusal, WritesOneMessage) {
    const Body body = read_body(GetParam().columns, GetParam().bytes);
    EXPECT_FALSE(body.ok);
    // Compares everything written, so a second message would fail too.
    EXPECT_EQ(body.err, GetParam().err);
}

const std::string short_of_values = test::short_of_values("m.mtx");
const std::string no_rows = test::no_rows_or_columns("m.mtx");
std::string invalid(const std::string& token) {
    return test::invalid_value(token, "m.mtx");
}

// With two columns a row needs three numbers, so in "MALE 30 10 FEMALE" the name stands where the
// row total is due. 12abc gives the count 12, then abc fails as the next one. 2147483648 and
// -2147483649 lie just outside the 32-bit range, and a long bad word is quoted by its first 21
// characters.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixBodyRefusal,
    testing::Values(RefusalCase{-1, "", short_of_values}, RefusalCase{2, "", short_of_values},
                    RefusalCase{2, "MALE 30 10", short_of_values},
                    RefusalCase{2, "MALE 30 10 40\n", short_of_values},
                    RefusalCase{2, "MALE 30 10 40 TOTAL 30 30\n", short_of_values},
                    RefusalCase{2, "TOTAL 30", short_of_values},
                    RefusalCase{2, "TOTAL 0 0 0\n", no_rows},
                    RefusalCase{0, "R 5 S 6 TOTAL 11\n", no_rows},
                    RefusalCase{2, "MALE 30 x 40 TOTAL 30 0 40", invalid("x")},
                    RefusalCase{2, "MALE 30 10 FEMALE 0 20 20 TOTAL 30 30 60", invalid("FEMALE")},
                    RefusalCase{2, "MALE 30 10 TOTAL 30 10 40", invalid("TOTAL")},
                    RefusalCase{2, "MALE 12abc 10 22", invalid("abc")},
                    RefusalCase{1, "R 1 1 TOTAL 1 -", invalid("-")},
                    RefusalCase{1, "R 1 1 TOTAL +x 1", invalid("+x")},
                    RefusalCase{1, "R 2147483648 1 TOTAL 1 1", invalid("2147483648")},
                    RefusalCase{1, "R 1 1 TOTAL 1 -2147483649", invalid("-2147483649")},
                    RefusalCase{1, "R 1 1 TOTAL 1 NOTES-THAT-GO-ON-AND-ON",
                                invalid("NOTES-THAT-GO-ON-AND-")}),
    test::NamedAfterPrint());

} // namespace
