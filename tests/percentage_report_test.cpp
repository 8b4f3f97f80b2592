/*
 * Runs the tool on small matrix files in a scratch directory and compares each .pct file it
 * writes, byte for byte, with an expected report. The expected text is either spelled out in a
 * table of cases or, for a wide matrix, built by a second, simpler formatter. The last test calls
 * rowshare::percentage directly and pins its results to the last bit, since the digits in a report
 * are rounded from those doubles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "case_names.h"
#include "messages.h"
#include "percentage_report.h"
#include "plain_report.h"
#include "support.h"

using namespace std::string_literals;
using test::dos;

namespace {

// One row of the table: a run's options and input, and the report it must produce.
struct ReportCase {
    // Becomes part of the test's name, so it must be unique in the suite and hold only letters,
    // digits and underscores, as gtest requires.
    std::string name;
    // Placed before the file name on the command line; when empty, the report comes out with one
    // decimal place.
    std::vector<std::string> options;
    std::string matrix;
    std::string report; // with "\n" line ends; the file holds CR LF
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ReportCase;
// without it a failure would dump the object's raw bytes.
void PrintTo(const ReportCase& c, std::ostream* os) {
    *os << c.name;
}

class PercentageReport : public testing::TestWithParam<ReportCase> {};

TEST_P(PercentageReport, IsWrittenByteForByte) {
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", GetParam().matrix);
    // A copy, because the parameter is const and the file name still has to be appended.
    auto args = GetParam().options;
    args.push_back("m.mtx");
    const auto result = test::run_in_process(dir.path(), args);
    EXPECT_EQ(result.err, test::working("m.mtx") + "\n");
    // The new directory holds no m.pct yet, so no notice of a replacement is printed.
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::read_file(dir / "m.pct"), dos(GetParam().report));
}

const std::string& example = test::example_matrix;

// Halves go to the even digit: 1 of 8 is 12.5 and gives 12, 7 of 8 is 87.5 and gives 88, 27 of 200
// is 13.5 and gives 14. A count of zero or a row total of zero prints a bare 0, while 1 of 100000
// at two places is 0.001 and prints 0.00. The last case needs the s suffix on its literals: they
// contain a NUL, at which a plain literal would be cut off.
INSTANTIATE_TEST_SUITE_P(
    Layouts, PercentageReport,
    testing::Values(
        ReportCase{"Example",
                   {},
                   example,
                   "             YES     NO  TOTAL RESPONSES\n"
                   "MALE        75.0   25.0      40\n"
                   "FEMALE         0  100.0      20\n"
                   "\n"
                   "  TOTAL       30     30      60\n"
                   "\n"
                   "\n"},
        ReportCase{"NoPlacesHalvesToEven",
                   {"-p", "0"},
                   "A B TOTAL\nEIGHTHS 1 7 8\nHALF 27 173 200\nALL 2 0 2\nTOTAL 30 180 210\n",
                   "               A     B  TOTAL RESPONSES\n"
                   "EIGHTHS       12    88       8\n"
                   "HALF          14    86     200\n"
                   "ALL          100     0       2\n"
                   "\n"
                   "   TOTAL      30   180     210\n"
                   "\n"
                   "\n"},
        ReportCase{"EightPlacesFillTheField",
                   {"-p", "8"},
                   "ONLY TOTAL\nR 5 5\nTOTAL 5 5\n",
                   "              ONLY  TOTAL RESPONSES\n"
                   "R     100.00000000       5\n"
                   "\n"
                   "TOTAL               5       5\n"
                   "\n"
                   "\n"},
        ReportCase{"ShortNamesLongColumnNameWideTotalsZeroRowTotal",
                   {},
                   "VERYLONGCOLUMNNAME B TOTAL\nA -1 3 2\nBB 5 -5 0\nC 1234567 0 1234567\n"
                   "TOTAL 1234571 -2 1234569",
                   "     VERYLONGCOLUMNNAME      B  TOTAL RESPONSES\n"
                   "A      -50.0  150.0       2\n"
                   "BB         0      0       0\n"
                   "C      100.0      0  1234567\n"
                   "\n"
                   "TOTAL    1234571     -2  1234569\n"
                   "\n"},
        ReportCase{"SharesBelowHalfAUnitKeepTheirDecimals",
                   {"-p", "2"},
                   "A B TOTAL\nR 1 99999 100000\nTOTAL 1 99999 100000",
                   "           A       B  TOTAL RESPONSES\n"
                   "R       0.00  100.00  100000\n"
                   "\n"
                   "TOTAL         1   99999  100000\n"
                   "\n"},
        ReportCase{"SharesOfTenTimesTheTotalOrMoreAreWrittenWhole",
                   {},
                   "A B TOTAL\nR 100 -90 10\nTOTAL 100 -90 10",
                   "          A      B  TOTAL RESPONSES\n"
                   "R     1000.0  -900.0      10\n"
                   "\n"
                   "TOTAL      100    -90      10\n"
                   "\n"},
        ReportCase{"AZeroCountOverANegativeTotalIsABareZero",
                   {},
                   "A B TOTAL\nR 0 -4 -4\nTOTAL 0 -4 -4",
                   "          A      B  TOTAL RESPONSES\n"
                   "R         0  100.0      -4\n"
                   "\n"
                   "TOTAL        0     -4      -4\n"
                   "\n"},
        ReportCase{
            "TrailingTextIsCopiedUpToCtrlZ",
            {},
            "A TOTAL\nR 1 1\nTOTAL 1 1 notes here\nline two\r\n\xff\xfe\0 end\n\x1a after\n"s,
            "          A  TOTAL RESPONSES\n"
            "R     100.0       1\n"
            "\n"
            "TOTAL        1       1 notes here\nline two\n\xff\xfe\0 end\n"
            "\n"
            "\n"s}),
    test::NamedByField());

// Not parameterized, so it runs once and loops over the places itself. plain_report stops at the
// TOTAL line, hence the three line ends added: the fixture's own, copied as trailing text, and the
// two that close a report.
TEST(PercentageReport, ThirtyResponseColumnsAreAllWritten) {
    const std::string wide = test::fixture("wide.mtx");
    // 0, 1 and 3 lie in the range for which cells have variants compiled per number of places; 8
    // lies outside it.
    for (const int places : {0, 1, 3, 8}) {
        SCOPED_TRACE(std::to_string(places) + " places");
        // Made anew in each round, so that a report from the previous round cannot be taken for
        // this one's.
        test::ScratchDir dir;
        test::write_file(dir / "wide.mtx", wide);
        const auto result =
            test::run_in_process(dir.path(), {"-p", std::to_string(places), "wide.mtx"});
        EXPECT_EQ(result.err, test::working("wide.mtx") + "\n");
        EXPECT_EQ(result.status, 0);
        // After the grand total the fixture holds only its line end.
        const std::string expected = dos(test::plain_report(wide, places) + "\n\n\n");
        const std::string written = test::read_file(dir / "wide.pct");
        // Compares a position, npos meaning no difference, so that a failure prints an offset and
        // the first 400 bytes instead of two whole wide reports.
        EXPECT_EQ(test::first_difference(written, expected), std::string::npos)
            << written.substr(0, 400);
    }
}

// EXPECT_EQ is deliberate here: a tolerance would hide the last-bit difference these values are
// chosen to show.
TEST(Percentage, IsFormedInTheExtendedTypeThenRoundedToADouble) {
    // Here the quotient rounded once to a double (94.831789371038511) differs
    // from the one rounded first to 64 bits and then to 53.
    EXPECT_EQ(rowshare::percentage(1945, 2051), 94.831789371038525);
    EXPECT_EQ(rowshare::percentage(1563, 2059), 75.910636231180177);
    EXPECT_EQ(rowshare::percentage(30, 40), 75.0);
    EXPECT_EQ(rowshare::percentage(-5, 10), -50.0);
    // The count times 100 does not fit in 32 bits, so the arithmetic must be done in a wider type.
    EXPECT_EQ(rowshare::percentage(2147483647, 1), 214748364700.0);
    // A total of zero yields 0 instead of an infinity, which would have no place in a report's
    // cell.
    EXPECT_EQ(rowshare::percentage(5, 0), 0.0);
}

} // namespace
