// What --explain says would mend a file: each hint where its condition holds,
// and not where it fails, as exact lines after the detail lines; the same
// whatever blocks the file is read in.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "case_names.h"
#include "explained_file.h"
#include "support.h"

namespace {

using test::explained_lines;

// A line of the explanation of m.mtx.
std::string at(const std::string& where, const std::string& text) {
    // The line feed leads, so expected lines are joined with a plain + and a whole expectation
    // begins with a line feed, not ends with one. `where` is empty for a line about the file as a
    // whole, ":3" for a whole line, or ":3:14" for line and column: at(":3", "x") gives a line
    // feed and then "m.mtx:3: x".
    return "\nm.mtx" + where + ": " + text;
}

// Begins with a blank because it goes straight after a figure, as in "70 in place of 7 would make
// every total agree". It is the ending where one change alone is enough; together() gives the
// ending where several are needed.
const std::string agree = " would make every total agree";
std::string together(int counts) {
    // `counts` is how many changes are needed at once, and each of those hints carries the same
    // ending. In TwoMistypedCountsAreNamedTogether, 1 for 4 mends row R1 and column A, 6 for 5
    // mends row R2 and column C, and only both bring the sum from 23 to 21, so both lines end with
    // together(2).
    return " (one of " + std::to_string(counts) +
           " counts that together would make every total agree)";
}
// The ending shared by the hints for a number with something glued to it. It begins with the
// colon, so it follows the closing quote of the rest directly.
const std::string blanks = ": values are whole numbers separated by blanks or tabs";

// The detail line's wording for a token found where a value was due; the caller puts the row and
// column before it. The range is that of a signed 32-bit integer. An empty token gives '' in the
// text, which is what the cases expect where a NUL byte stands in place of a value.
std::string not_a_number(const std::string& token) {
    return "'" + token + "' is not a whole number from -2147483648 to 2147483647";
}

// 310 data rows of one column, the last with a value too many.
std::string rows_with_one_too_many_in_the_last() {
    std::string bytes = "A TOTAL\n";
    // Writes R1 to R309 only. The 310th row, the last that is allowed, is written after the loop
    // because it alone differs from the rest.
    for (int row = 1; row < 310; ++row)
        bytes += "R" + std::to_string(row) + " 1 1\n";
    return bytes + "R310 1 1 5\nTOTAL 310 310\n";
}

// `text` (ASCII) as UTF-16 without a byte order mark.
std::string utf16(std::string_view text, bool big_endian) {
    std::string bytes;
    // The zero byte goes before the character in big-endian order and after it in little-endian
    // order: 'A' becomes 00 41 or 41 00. The braces matter: they make a string of these two
    // characters, while parentheses would choose the constructor that takes a count and a
    // character, so std::string('\0', c) would be empty.
    for (const char c : text)
        bytes += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

// Expected with an empty position, since it is about the whole file, and before the detail line,
// unlike the hints that name a line, which follow the detail lines.
const std::string cr_alone =
    "the lines of this file end with CR alone; save it with LF or CR LF line ends";

// A matrix file saved with CR alone for its line ends: to the reading, one
// line longer than a column name line may be.
std::string lines_ending_with_cr_alone() {
    // The totals are right for 100 rows of 1 1 2, so the line ends are all that keeps this file
    // from being read. It comes to 1020 bytes, 918 without the CRs; either way it is over the 683
    // characters allowed for the column name line, and the refusal is about length, not about a
    // repeated name.
    std::string bytes = "A B TOTAL\r";
    for (int row = 1; row <= 100; ++row)
        bytes += "R" + std::to_string(row) + " 1 1 2\r";
    return bytes + "TOTAL 100 100 200\r";
}

// Ten two-byte UTF-8 characters, 20 bytes in all. After "12" the word is 22 bytes long, and a cut
// at 21 would fall inside the tenth character. The hint is therefore expected to show 12 and nine
// of them, 20 bytes, followed by "...", while the rest by itself fits within 21 bytes and is shown
// whole.
const std::string accents =
    "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";

// One file and the exact explanation expected for it. The struct and its PrintTo stay in the
// unnamed namespace, so they do not clash with the struct of the same name in another test file.
struct Case {
    const char* name;
    // A std::string, not a C string, because some of the files hold NUL bytes. A literal with a
    // NUL in it must be given with its length, or the string would end at the first NUL.
    std::string bytes;
    // Compared as one string, so the order of the lines and the absence of further ones are tested
    // too. Empty means that nothing at all is explained.
    std::string lines; // the detail lines, then the hints
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the namespace of Case. It writes the name alone, which keeps whole files and their NUL bytes
// out of the test output.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state: the instantiations below, one for each group of hints, all run the single TEST_P
// on their own cases. A new case needs only a new entry in one of the lists.
class Hints : public testing::TestWithParam<Case> {};

TEST_P(Hints, AreExactlyThese) {
    const Case& c = GetParam();
    // An EXPECT, so the block sizes below are still tried when this fails. With blocks of 1 byte
    // each token longer than a byte is split between blocks; the larger sizes move the splits
    // through the file. The loop uses ASSERT, so a case stops at the first size that gives other
    // lines and does not report up to 24 failures of the same kind.
    EXPECT_EQ(explained_lines(c.bytes), c.lines);
    // The same lines whatever blocks the file comes in.
    for (std::size_t block = 1; block <= 24; ++block) {
        // The comparison below has the same expected text for each size, so only this trace tells
        // which size failed.
        SCOPED_TRACE("blocks of " + std::to_string(block) + " bytes");
        ASSERT_EQ(explained_lines(c.bytes, block), c.lines);
    }
}

// The manual's survey file: one count typed 07 for 70.
const std::string typed_07 = "AGREE NEUTRAL DISAGREE TOTAL\n"
                             "Q1_service 10 20 30 60\n"
                             "Q2_safety 50 07 80 200\n"
                             "Q3_income 5 92 43 140\n"
                             "TOTAL 65 182 153 400\n";

// A refused file is read again for its detail lines from the bytes the
// reading kept; past DosTextInput::most_kept of them, a regular file is read
// again from the file itself, with the same lines.
TEST(HintCheck, AFileOfMoreBytesThanAreKeptIsReadAgainFromTheFile) {
    // One more than is kept, in blank lines alone: whatever the other bytes come to, the file is
    // over the limit before the faulty token is reached.
    const std::size_t blank_lines = rowshare::DosTextInput::most_kept + 1;
    const std::string bytes = "A TOTAL\nR1 1" + std::string(blank_lines, '\n') + "x\nTOTAL 1 1\n";
    EXPECT_EQ(explained_lines(bytes), at(":" + std::to_string(2 + blank_lines) + ":1",
                                         "row 'R1', column 'TOTAL': " + not_a_number("x")));
}

// The copy a hint is checked on holds what the reading read and at most
// 1 MiB more: where the change it names cannot be seen to mend the file in
// that, the hint is left out.
TEST(HintCheck, ReadsAtMost1MiBPastWhatTheReadingRead) {
    const std::string head = "A B TOTAL\nR1 1 2 3\nR2 4\nR3 1 1 2\n";
    const std::string tail = "TOTAL 6 4 8\n";
    // Expected in both halves of the test: the limit on the copy may cost the hint, but not the
    // detail line.
    const std::string failure = at(":4:1", "row 'R2', column 'B': " + not_a_number("R3"));
    const std::string hint = at(":3", "row 'R2' has 1 value on its line, not 3");
    // The padding stands between the fault and the TOTAL row. With 512 KiB of it the TOTAL row is
    // still inside the 1 MiB that may be read further, and the hint is given; with 2 MiB the copy
    // ends before that row, and only the detail line is left.
    EXPECT_EQ(explained_lines(head + std::string(512 * 1024, '\n') + tail), failure + hint);
    EXPECT_EQ(explained_lines(head + std::string(2 * 1024 * 1024, '\n') + tail), failure);
}

// A count is named when one difference explains its row, its column and the grand total. In
// typed_07 these are 200 - 137, 182 - 119 and 400 - 337, all 63, so 7 becomes 70. With equal
// differences in two rows and two columns, either diagonal pair would do, so nothing is named. A
// mend must also fit the range: -2147483648 lowered by 1 does not. A total is named by itself when
// it is the only one that disagrees.
INSTANTIATE_TEST_SUITE_P(
    AgreeingNumbers, Hints,
    testing::Values(
        Case{"OneMistypedCountIsNamedAtItsToken", typed_07,
             at(":3:20", "row 'Q2_safety': the counts add up to 137, the row total says 200") +
                 at(":5:10", "column 'NEUTRAL': the counts add up to 119, the TOTAL row says 182") +
                 at(":5:18", "the counts add up to 337, the grand total says 400") +
                 at(":3:14", "row 'Q2_safety', column 'NEUTRAL': 70 in place of 7" + agree)},
        Case{"TwoMistypedCountsAreNamedTogether",
             "A B C TOTAL\nR1 4 2 3 6\nR2 4 5 5 15\nTOTAL 5 7 9 21\n",
             at(":2:10", "row 'R1': the counts add up to 9, the row total says 6") +
                 at(":3:10", "row 'R2': the counts add up to 14, the row total says 15") +
                 at(":4:7", "column 'A': the counts add up to 8, the TOTAL row says 5") +
                 at(":4:11", "column 'C': the counts add up to 8, the TOTAL row says 9") +
                 at(":4:13", "the counts add up to 23, the grand total says 21") +
                 at(":2:4", "row 'R1', column 'A': 1 in place of 4" + together(2)) +
                 at(":3:8", "row 'R2', column 'C': 6 in place of 5" + together(2))},
        Case{"ARowTotalAloneIsNamedWithItsValueAsRead",
             "A B TOTAL\nR1 1 2 +05\nR2 3 4 7\nTOTAL 4 6 10\n",
             at(":2:8", "row 'R1': the counts add up to 3, the row total says 5") +
                 at(":2:8", "row 'R1', column 'TOTAL': 3 in place of 5" + agree)},
        Case{"AColumnTotalAlone", "A B SUM\nR1 1 2 3\nTOTAL 1 20 3\n",
             at(":3:9", "column 'B': the counts add up to 2, the TOTAL row says 20") +
                 at(":3:9", "TOTAL row, column 'B': 2 in place of 20" + agree)},
        Case{"TheGrandTotalAlone", "A B SUM\nR1 1 2 3\nTOTAL 1 2 -3\n",
             at(":3:11", "the counts add up to 3, the grand total says -3") +
                 at(":3:11", "TOTAL row, column 'SUM': 3 in place of -3" + agree)},
        Case{"EqualDifferencesNameNothing", "A B TOTAL\nR1 6 1 2\nR2 1 6 2\nTOTAL 2 2 4\n",
             at(":2:8", "row 'R1': the counts add up to 7, the row total says 2") +
                 at(":3:8", "row 'R2': the counts add up to 7, the row total says 2") +
                 at(":4:7", "column 'A': the counts add up to 7, the TOTAL row says 2") +
                 at(":4:9", "column 'B': the counts add up to 7, the TOTAL row says 2") +
                 at(":4:11", "the counts add up to 14, the grand total says 4")},
        Case{"AGrandTotalThatIsNotTheirSumNamesNothing", "A TOTAL\nR1 5 1\nTOTAL 1 5\n",
             at(":2:6", "row 'R1': the counts add up to 5, the row total says 1") +
                 at(":3:7", "column 'A': the counts add up to 5, the TOTAL row says 1")},
        Case{"ATotalWhoseSumLeavesTheRangeIsNotNamed",
             "A B TOTAL\nR1 2147483647 1 5\nR2 -1 -1 -2\nTOTAL 2147483646 0 2147483646\n",
             at(":2:17", "row 'R1': the counts add up to 2147483648, the row total says 5")},
        Case{"ACountWhoseMendLeavesTheRangeIsNotNamed",
             "A B TOTAL\nR1 -2147483648 5 -2147483644\nR2 1 1 2\n"
             "TOTAL -2147483646 6 -2147483642\n",
             at(":2:18",
                "row 'R1': the counts add up to -2147483643, the row total says -2147483644") +
                 at(":4:7", "column 'A': the counts add up to -2147483647, the TOTAL row says "
                            "-2147483646") +
                 at(":4:21", "the counts add up to -2147483641, the grand total says "
                             "-2147483642")}),
    test::NamedByField());

INSTANTIATE_TEST_SUITE_P(
    RowPerLine, Hints,
    testing::Values(
        Case{"ARowMissingAValue",
             "A B C TOTAL\nQ1 1 2 3 6\nQ2_safety 1 2 3\nQ3_income 1 1 1 3\nTOTAL 3 5 7 15\n",
             at(":4:1", "row 'Q2_safety', column 'TOTAL': " + not_a_number("Q3_income")) +
                 at(":3", "row 'Q2_safety' has 3 values on its line, not 4")},
        Case{"ARowWithAValueTooMany",
             "A B C TOTAL\nQ1 1 2 3 6\nQ2 1 2 3 4 6\nQ3 1 1 1 3\nTOTAL 3 4 5 12\n",
             at(":4:1", "row '6', column 'A': " + not_a_number("Q3")) +
                 at(":3", "row 'Q2' has 5 values on its line, not 4")},
        Case{"OneValueOnItsLine", "A B TOTAL\nR1 1 2 3\nR2 4\nR3 1 1 2\nTOTAL 6 4 8\n",
             at(":4:1", "row 'R2', column 'B': " + not_a_number("R3")) +
                 at(":3", "row 'R2' has 1 value on its line, not 3")},
        Case{"TheTotalRowShortOfAValue", "A B TOTAL\nR 1 2 3\nS 1 2 3\nTOTAL 2 4\nnotes\n",
             at(":5:1", "TOTAL row, column 'TOTAL': " + not_a_number("notes")) +
                 at(":4", "the TOTAL row has 2 values on its line, not 3")},
        Case{"TwoRowsOnALineBeforeTheFaultAreNotNamed", "A TOTAL\nR1 1 1 R2 2 2\nR3 3 3\nR4 x\n",
             at(":4:4", "row 'R4', column 'A': " + not_a_number("x"))},
        Case{"TwoRowsToALineThroughoutGetNoHint", "A TOTAL\nR1 1 1 R2 2 2\nR3 3 3 R4 x\n",
             at(":3:11", "row 'R4', column 'A': " + not_a_number("x"))},
        Case{"NotWhereTheDetailLineNamesThatRowOnItsLine",
             "A B TOTAL\nR1 1 2 3\nR2 1 x\nTOTAL 2 2 4\n",
             at(":3:6", "row 'R2', column 'B': " + not_a_number("x"))},
        Case{"NotForTheRowTheInputEndsInside", "A B TOTAL\nR1 1 2 3\nR2 1",
             at(":3:1", "row 'R2' ends after 1 of 3 numbers")},
        Case{"TextAfterTheGrandTotalIsNoFault", "A TOTAL\nR1 1\nR2 2 2\nTOTAL 2 2 notes\n",
             at(":3:1", "row 'R1', column 'TOTAL': " + not_a_number("R2")) +
                 at(":2", "row 'R1' has 1 value on its line, not 2")},
        Case{"AValueTooManyInTheLastRowThatThereMayBe", rows_with_one_too_many_in_the_last(),
             at(":311:10", "row '5' is data row 311; at most 310 data rows") +
                 at(":311", "row 'R310' has 3 values on its line, not 2")},
        Case{"WithoutADataRowNoHint", "A B TOTAL\nTOTAL 0 0\n0 0\n",
             at(":2:1", "the TOTAL row comes before any data row")},
        Case{"TheWordsAfterTheGrandTotalCount", "TOTAL\nQ 1\nR 5 TOTAL 6 x\n",
             at(":1", "the column name line holds no response column, only the total column "
                      "'TOTAL'") +
                 at(":3", "row 'R' has 4 values on its line, not 1")}),
    test::NamedByField());

// A hint that names a line only where changing that line as it tells reads
// further: a fault after the line it would name is not hidden by it.
INSTANTIATE_TEST_SUITE_P(
    OnlyWhatMends, Hints,
    testing::Values(Case{"ARowSplitOverTwoLinesBeforeTheFault",
                         "A B T\nx 1\n2 3\ny 1 1 2\nz 1 n/a 2\nTOTAL 3 4 7\n",
                         at(":5:5", "row 'z', column 'B': " + not_a_number("n/a"))},
                    Case{"ARowNamedTotalBeforeTheTotalRow", "A T\nTotal 5 5\nx 1 n/a\nTOTAL 6 6\n",
                         at(":3:5", "row 'x', column 'T': " + not_a_number("n/a"))},
                    Case{"AGlueThatReadsAsBlanksDoesNotHideTheNumberThatMends",
                         "A B T\nx 1 2 3y 1 1 2\nTOTAL 2 4 5\n",
                         at(":3:9", "column 'B': the counts add up to 3, the TOTAL row says 4") +
                             at(":3:9", "TOTAL row, column 'B': 3 in place of 4" + agree) +
                             at(":2:7", "'3y' is read as the number 3 followed by 'y'" + blanks)},
                    Case{"AWordAfterAShortRow", "A B T\nW 1 2 3\nX 1\n2 q\nTOTAL 2 4 6\n",
                         at(":4:3", "row 'X', column 'T': " + not_a_number("q"))},
                    Case{"ARowNamedWithANumber", "A B T\nx 1\n2 3\n7 1 n/a 2\nTOTAL 2 3 5\n",
                         at(":4:5", "row '7', column 'B': " + not_a_number("n/a"))}),
    test::NamedByField());

// A number ends at the first byte that cannot continue it, and what follows is read as the next
// token. For 12x, column A gets 12 and the fault is x at column 6, while the hint names column 4,
// where the word begins. In 2 4-6 the -6 even passes as the grand total, so the totals disagree
// instead. Words and rests longer than 21 bytes are cut and marked "..." in the hint; the detail
// line cuts its token to 21 bytes without a mark.
INSTANTIATE_TEST_SUITE_P(
    GluedNumbers, Hints,
    testing::Values(
        Case{"ALetterAfterACount", "A B TOTAL\nR1 12x 3 15\nTOTAL 12 3 15\n",
             at(":2:6", "row 'R1', column 'B': " + not_a_number("x")) +
                 at(":2:4", "'12x' is read as the number 12 followed by 'x'" + blanks)},
        Case{"AThousandsSeparator", "A B TOTAL\nR1 1,234 3 1237\nTOTAL 1234 3 1237\n",
             at(":2:5", "row 'R1', column 'B': " + not_a_number(",234")) +
                 at(":2:4", "'1,234' is read as the number 1 followed by ',234'" + blanks)},
        Case{"ALetterForADigitOfARowTotal",
             "AGREE DISAGREE TOTAL\nR1 100 100 2O0\nR2 1 1 2\nTOTAL 101 101 202\n",
             at(":3:1", "row 'O0', column 'AGREE': " + not_a_number("R2")) +
                 at(":2:12", "'2O0' is read as the number 2 followed by 'O0'" + blanks)},
        Case{"ADashBetweenTwoNumbersInPlaceOfTheNumberOne",
             "A B TOTAL\nR1 1 2 3\nR2 1 2 3\nTOTAL 2 4-6\n",
             at(":4:10", "the counts add up to 6, the grand total says -6") +
                 at(":4:10", "TOTAL row, column 'TOTAL': 6 in place of -6" + agree) +
                 at(":4:9", "'4-6' is read as the number 4 followed by '-6'" + blanks)},
        Case{"AWordGluedThroughTheGrandTotalIsShownToItsEnd",
             "A B TOTAL\nR1 1 2 3\nTOTAL 1 2+4notes-and-more\n",
             at(":3:10", "the counts add up to 3, the grand total says 4") +
                 at(":3:10", "TOTAL row, column 'TOTAL': 3 in place of 4" + agree) +
                 at(":3:9", "'2+4notes-and-more' is read as the number 2 followed by "
                            "'+4notes-and-more'" +
                                blanks)},
        Case{"ALongWordShowsItsFirst21BytesAndThatItGoesOn",
             "A TOTAL\nR1 000000000000000000000001x 1\nTOTAL 1 1\n",
             at(":2:28", "row 'R1', column 'TOTAL': " + not_a_number("x")) +
                 at(":2:4",
                    "'000000000000000000000...' is read as the number 1 followed by 'x'" + blanks)},
        Case{"ALongRestIsCutToo", "A TOTAL\nR1 1abcdefghijklmnopqrstuvw 1\nTOTAL 1 1\n",
             at(":2:5", "row 'R1', column 'TOTAL': " + not_a_number("abcdefghijklmnopqrstu")) +
                 at(":2:4", "'1abcdefghijklmnopqrst...' is read as the number 1 followed by "
                            "'abcdefghijklmnopqrstu...'" +
                                blanks)},
        Case{"AWordOf21BytesIsWhole", "A TOTAL\nR1 1abcdefghijklmnopqrst 1\nTOTAL 1 1\n",
             at(":2:5", "row 'R1', column 'TOTAL': " + not_a_number("abcdefghijklmnopqrst")) +
                 at(":2:4", "'1abcdefghijklmnopqrst' is read as the number 1 followed by "
                            "'abcdefghijklmnopqrst'" +
                                blanks)},
        Case{"ACutSplitsNoCharacter",
             "A TOTAL\nR1 "
             "12\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9 "
             "1\nTOTAL 1 1\n",
             at(":2:6", "row 'R1', column 'TOTAL': " + not_a_number(accents)) +
                 at(":2:4", "'12\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                            "\xc3\xa9...' is read as the number 12 followed by "
                            "'\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
                            "\xa9\xc3\xa9'" +
                                blanks)},
        Case{"ANulAfterTheNumberEndsTheWordAndGivesNoHint",
             std::string("A TOTAL\nR1 1\0x 1\nTOTAL 1 1\n", 25),
             at(":2:5", "row 'R1', column 'TOTAL': " + not_a_number(""))},
        Case{"TheGrandTotalGluedToTextIsNoFault", "A TOTAL\nR1 1 1\nTOTAL 1 1\nR2\n", ""}),
    test::NamedByField());

// The two shapes a spreadsheet export most often has: a column name of two
// words, or a heading over the row names; a row name of two words.
const std::string heading_hint =
    "the column name line holds 4 names, but each row holds 3 values after its name: a name "
    "with a blank in it, or a heading over the row names? Join a name's words with '_', or "
    "remove the heading";
// Follows "row 'New' is followed by 'York'" directly, hence the leading colon.
const std::string join_hint = ": a row name holds no blank; join its words with '_'";

// The heading hint needs the rows to agree among themselves against the column name line: four
// names, but three values in Q1 and Q2, or in Q1 and TOTAL. If another row, or the TOTAL row, has
// as many values as there are names, the short row is at fault and is named instead. The joining
// hint is given only where the joined name lets its line be read: "New York 10 x 30" would still
// stop at x.
INSTANTIATE_TEST_SUITE_P(
    SpreadsheetExports, Hints,
    testing::Values(Case{"AColumnNameWithABlank",
                         "Strongly agree Agree TOTAL\nQ1 10 20 30\nQ2 5 5 10\nTOTAL 15 25 40\n",
                         at(":3:1", "row 'Q1', column 'TOTAL': " + not_a_number("Q2")) +
                             at(":1", heading_hint)},
                    Case{"AHeadingOverTheRowNames",
                         "Question AGREE NEUTRAL TOTAL\nQ1 10 20 30\nTOTAL 10 20 30\n",
                         at(":3:1", "row 'Q1', column 'TOTAL': " + not_a_number("TOTAL")) +
                             at(":1", heading_hint)},
                    Case{"OneRowShortOfAValueIsNoHeading",
                         "A B TOTAL\nR1 1 3\nR2 4 5 9\nTOTAL 5 7 12\n",
                         at(":3:1", "row 'R1', column 'TOTAL': " + not_a_number("R2")) +
                             at(":2", "row 'R1' has 2 values on its line, not 3")},
                    Case{"TheOnlyRowShortOfAValueBesideAWholeTotalRowIsNoHeading",
                         "A B TOTAL\nR1 1 3\nTOTAL 1 2 3\n",
                         at(":3:1", "row 'R1', column 'TOTAL': " + not_a_number("TOTAL")) +
                             at(":2", "row 'R1' has 2 values on its line, not 3")},
                    Case{"ARowNameWithABlank",
                         "A B TOTAL\nBoston 1 2 3\nNew York 10 20 30\nTOTAL 11 22 33\n",
                         at(":3:5", "row 'New', column 'A': " + not_a_number("York")) +
                             at(":3", "row 'New' is followed by 'York'" + join_hint)},
                    Case{"ARowNameJoinedThatStillFailsOnItsLineIsNoHint",
                         "A B TOTAL\nNew York 10 x 30\nTOTAL 10 20 30\n",
                         at(":2:5", "row 'New', column 'A': " + not_a_number("York"))}),
    test::NamedByField());

// A CR neither separates tokens nor counts as a column. In LinesEndingWithCRAlone, T and x become
// one name, and the second 1 is column 7, at position 19. The byte order mark is likewise left out
// of the positions. A comma is an ordinary character, so "A,B,TOTAL" is a single name. In the two
// cases on NULs that are no UTF-16 text, the lengths 12 and 16 take in the literal's own closing
// NUL; it is the empty token expected at :3:1 and :4:1, so those lengths must change with the
// text.
INSTANTIATE_TEST_SUITE_P(
    OtherSaves, Hints,
    testing::Values(
        Case{"CommaSeparatedValues", "A,B,TOTAL\nR1,1,2,3\nTOTAL,1,2,3\n",
             at(":3:1", "row 'R1,1,2,3', column 'A,B,TOTAL': " + not_a_number("TOTAL,1,2,3")) +
                 at(":1", "the column name line holds ','; names and values are separated by "
                          "blanks or tabs, not by ','")},
        Case{"TheFirstOfASemicolonAndACommaIsNamed", "A;B,C TOTAL\nR1 x\n",
             at(":2:4", "row 'R1', column 'A;B,C': " + not_a_number("x")) +
                 at(":1", "the column name line holds ';'; names and values are separated by "
                          "blanks or tabs, not by ';'")},
        Case{"TotalInOtherLetters", "A B TOTAL\nR1 1 2 3\nTotal 1 2 3\n",
             at("", "the input ends after 2 data rows, before the TOTAL row") +
                 at(":3:1", "row 'Total' is read as a data row: the TOTAL row is named TOTAL, in "
                            "capitals")},
        Case{"TotalInOtherLettersAfterTheTotalRowIsNoHint", "A TOTAL\ntotal 1 1\nTOTAL 1 x\n",
             at(":3:9", "TOTAL row, column 'TOTAL': " + not_a_number("x"))},
        Case{"UTF16LittleEndian",
             std::string("\xff\xfe"
                         "A\0 \0B\0\n\0",
                         10),
             at("", "the file is UTF-16 text; save it as plain text (ASCII or UTF-8)") +
                 at(":2:1", "row '' ends after 0 of 1 numbers")},
        Case{"UTF16BigEndianBeforeEveryDetailLine", std::string("\xfe\xff\0A\0 \0A\0\n", 10),
             at("", "the file is UTF-16 text; save it as plain text (ASCII or UTF-8)") +
                 at("", "the input ends after 0 data rows, before the TOTAL row")},
        Case{"UTF16LittleEndianWithoutAByteOrderMark", utf16("A B T\r\nx 1 2 3\r\n", false),
             at("", "the file is UTF-16 text; save it as plain text (ASCII or UTF-8)") +
                 at(":2:5", "row '', column 'A': " + not_a_number(""))},
        Case{"UTF16BigEndianWithoutAByteOrderMark", utf16("A B T\r\nx 1 2 3\r\n", true),
             at("", "the file is UTF-16 text; save it as plain text (ASCII or UTF-8)") +
                 at("", "the input holds no column names")},
        Case{"ThreeNulsAreNoUTF16Text", std::string("A\0B\0C\0\nx 1\n", 12),
             at(":3:1", "row '' ends after 0 of 1 numbers")},
        Case{"NulsAloneAreNoUTF16Text", std::string("\0\0\0\0\0\0\nA T\nx 1\n", 16),
             at(":4:1", "row 'x', column 'T': " + not_a_number(""))},
        Case{"LinesEndingWithCRAlone", "A B T\rx 1 2 3\rTOTAL 1 2 3\r",
             at("", cr_alone) + at(":1:19", "column 7 repeats the name of column 4")},
        Case{"ALongLineEndingWithCRAlone", lines_ending_with_cr_alone(),
             at("", cr_alone) + at(":1", "the column name line is longer than 683 characters")},
        Case{"CRAloneBeyondWhereTheReadingStoppedIsNoHint", std::string(700, 'A') + "\rx 1\r",
             at(":1", "the column name line is longer than 683 characters")},
        Case{"CRAloneAfterALineFeedIsNoHint", "A B T\nx 1 2 3\ry 1 n 2\rTOTAL 2 3 5\r",
             at(":2:12", "row 'y', column 'B': " + not_a_number("n")) +
                 at(":2:7", "'3y' is read as the number 3 followed by 'y'" + blanks)},
        Case{"NamesAreComparedInTheirFirst21Characters",
             "ABCDEFGHIJKLMNOPQRSTU1 ABCDEFGHIJKLMNOPQRSTU2 T\n",
             at(":1:24", "column 2 repeats the name of column 1 (names are told apart by their "
                         "first 21 characters)")},
        Case{"AByteOrderMarkIsNotRead",
             "\xef\xbb\xbf"
             "A A TOTAL\n",
             at(":1:3", "column 2 repeats the name of column 1")}),
    test::NamedByField());

} // namespace
