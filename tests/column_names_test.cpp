/*
 * Checks how load_names splits a line of text into column names, appends them to a table and
 * reports a line it refuses. A parameterised test gives each input an empty table and compares the
 * result, message, count, stored names and, after a success, the input left over. The last test
 * starts from a table that already holds a name, because load_names goes on from the count it is
 * given. The white space helper str_isspace is checked on its own in between.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "load_nmz.h"
#include "support.h"

using namespace std::string_literals;

namespace {

// The flag check_duplicates stands last with a default of 1, so a row gives it just where repeats
// are to be let through, as YES YES TOTAL does with 0.
struct NamesCase {
    std::string input;
    int result;
    std::vector<std::string> stored;
    // May exceed the number of stored names: 32 names on a line give a count of 32 with 31 names
    // kept.
    int count;
    std::string err;
    std::string rest; // what the input still holds afterwards (after a result of 0)
    int check_duplicates = 1;
};

// GoogleTest finds this function by the type of its argument. NamedAfterPrint makes the case names
// from its text, so a change here renames the tests.
void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << '"' << test::visible(c.input) << '"';
}

class LoadNames : public testing::TestWithParam<NamesCase> {};

TEST_P(LoadNames, ReadsTheNameLine) {
    const NamesCase& c = GetParam();
    test::TextInput input(c.input);
    rowshare::MatrixTable table;
    // load_names adds behind the names already counted, so the count has to be set before the
    // call.
    table.column_count = 0;
    std::ostringstream err;
    EXPECT_EQ(rowshare::load_names(table.line_buffer, *input, table.column_names,
                                   &table.column_count, "matrix column", c.check_duplicates, err),
              c.result);
    EXPECT_EQ(err.str(), c.err);
    EXPECT_EQ(table.column_count, c.count);
    // With a count of 32 and 31 names stored, a copy up to the count would run past the names,
    // hence the limit.
    std::vector<std::string> stored(table.column_names.begin(),
                                    table.column_names.begin() + std::min(table.column_count, 31));
    EXPECT_EQ(stored, c.stored);
    if (c.result == 0) {
        EXPECT_EQ(test::read_all(*input), c.rest);
    }
}

const std::string dup = "\nDuplicate stimulus name ";
const std::string too_long = test::long_name_line;
// As long as a stored name can be: with a V added it is still stored as these 21 letters.
const std::string name21 = "ABCDEFGHIJKLMNOPQRSTU";

std::vector<std::string> numbered_names(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back("N" + std::to_string(i));
    return names;
}

// Leaves a blank after the last name too, so that one more name can be appended directly, as the
// N5 case does.
std::string joined(const std::vector<std::string>& names) {
    std::string line;
    for (const auto& name : names)
        line += name + " ";
    return line;
}

// Names are compared as stored, after the cut to 21 letters, so the 22-letter name repeats the
// 21-letter one, though the message shows it uncut. Names that begin with an asterisk may repeat.
// A line of 684 characters is refused, while A, 681 blanks and B make 683 and pass. A NUL ends the
// text of a line but not its length: A, a NUL and 1000 more bytes are too long. A line that is
// blank up to its NUL is skipped, however long it is.
INSTANTIATE_TEST_SUITE_P(
    Lines, LoadNames,
    testing::Values(
        NamesCase{"A  B\t\tTOTAL \t\nMALE 1", 0, {"A", "B", "TOTAL"}, 3, "", "MALE 1"},
        NamesCase{"\n  \t\n\v\f \r\n\r\n \tYES NO TOTAL\r\nbody\r\n",
                  0,
                  {"YES", "NO", "TOTAL"},
                  3,
                  "",
                  "body\n"},
        NamesCase{"", 0, {}, 0, "", ""}, NamesCase{"\n \t\n\r\n  ", 0, {}, 0, "", ""},
        NamesCase{"\n\nLAST TOTAL", 0, {"LAST", "TOTAL"}, 2, "", ""},
        NamesCase{"A\vB\fC D\n", 0, {"A\vB\fC", "D"}, 2, "", ""},
        NamesCase{name21 + " " + name21 + "V T\n",
                  -1,
                  {name21},
                  1,
                  dup + "'" + name21 + "V' in column 2 of matrix column file",
                  ""},
        NamesCase{name21 + "V X" + name21 + " T",
                  0,
                  {name21, "X" + name21.substr(0, 20), "T"},
                  3,
                  "",
                  ""},
        NamesCase{"* * TOTAL\n", 0, {"*", "*", "TOTAL"}, 3, "", ""},
        NamesCase{"*X *X TOTAL\n", 0, {"*X", "*X", "TOTAL"}, 3, "", ""},
        NamesCase{"YES NO YES TOTAL\n",
                  -1,
                  {"YES", "NO"},
                  2,
                  dup + "'YES' in column 3 of matrix column file",
                  ""},
        NamesCase{"YES NO TOTAL TOTAL\n",
                  -1,
                  {"YES", "NO", "TOTAL"},
                  3,
                  dup + "'TOTAL' in column 4 of matrix column file",
                  ""},
        NamesCase{"YES YES TOTAL\n", 0, {"YES", "YES", "TOTAL"}, 3, "", "", 0},
        NamesCase{joined(numbered_names(32)) + "\n", 0, numbered_names(31), 32, "", ""},
        NamesCase{joined(numbered_names(31)) + "N5\n", -1, numbered_names(31), 31,
                  dup + "'N5' in column 32 of matrix column file", ""},
        NamesCase{std::string(684, 'A') + "\nB\n", -1, {}, 0, too_long, ""},
        NamesCase{"A" + std::string(681, ' ') + "B\nrest", 0, {"A", "B"}, 2, "", "rest"},
        NamesCase{"\t" + std::string(5000, ' ') + "\n\nA B\n", 0, {"A", "B"}, 2, "", ""},
        NamesCase{"\0garbage\nA B\n"s, 0, {"A", "B"}, 2, "", ""},
        NamesCase{"  \0xyz\nA B\n"s, 0, {"A", "B"}, 2, "", ""},
        NamesCase{"A\0 B C\nD\n"s, 0, {"A"}, 1, "", "D\n"},
        NamesCase{"  \0"s + std::string(1000, 'x') + "\nA B\n", 0, {"A", "B"}, 2, "", ""},
        NamesCase{"A\0"s + std::string(1000, 'x') + "\n", -1, {}, 0, too_long, ""},
        NamesCase{"\x1a"
                  "A B\n",
                  0,
                  {},
                  0,
                  "",
                  ""},
        NamesCase{"\n\r\n\x1a\nA B\n", 0, {}, 0, "", ""}),
    test::NamedAfterPrint());

// Empty text gives 0 as well, so a result of 0 does not tell it from text that holds other
// characters.
TEST(StrIsspace, GivesTheLengthOfAllWhiteSpaceTextOtherwise0) {
    EXPECT_EQ(rowshare::str_isspace(""), 0);
    EXPECT_EQ(rowshare::str_isspace(" \t\n\v\f\r"), 6);
    EXPECT_EQ(rowshare::str_isspace("  x "), 0);
    EXPECT_EQ(rowshare::str_isspace("\xa0"), 0);
}

} // namespace

namespace {

// Names already in the table: the new ones go after them, and every name but
// the first of the line is compared with them too.
TEST(LoadNames, NamesAlreadyInTheTableComeFirstAndCountInTheCheck) {
    struct Case {
        std::string line;
        int result;
        int count;
        std::vector<std::string> stored;
        std::string err;
    };
    // In the second case NO is stored, then EARLIER matches the name that was there before, so the
    // count stops at 2. The message says column 2 because it counts places in the line, not in the
    // table. In the third case EARLIER is the first name of the line and is stored a second time.
    const std::vector<Case> cases = {
        {"NO MAYBE TOTAL\n", 0, 4, {"EARLIER", "NO", "MAYBE", "TOTAL"}, ""},
        {"NO EARLIER TOTAL\n",
         -1,
         2,
         {"EARLIER", "NO"},
         "\nDuplicate stimulus name 'EARLIER' in column 2 of list file"},
        {"EARLIER NO TOTAL\n", 0, 4, {"EARLIER", "EARLIER", "NO", "TOTAL"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::TextInput input(c.line);
        auto table = std::make_unique<rowshare::MatrixTable>();
        char earlier[] = "EARLIER";
        table->column_names[0] = earlier;
        // Tells load_names that one place is taken, so the first new name goes to index 1.
        table->column_count = 1;
        std::ostringstream err;
        EXPECT_EQ(rowshare::load_names(table->line_buffer, *input, table->column_names,
                                       &table->column_count, "list", 1, err),
                  c.result);
        EXPECT_EQ(table->column_count, c.count);
        EXPECT_EQ(std::vector<std::string>(table->column_names.begin(),
                                           table->column_names.begin() + table->column_count),
                  c.stored);
        EXPECT_EQ(err.str(), c.err);
    }
}

} // namespace
