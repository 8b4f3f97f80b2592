// Hostile matrix files: each gives one of the tool's own messages, or a correct
// percentage file, and never anything else.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "case_names.h"
#include "messages.h"
#include "outcome_check.h"
#include "run_case.h"
#include "support.h"

using namespace std::string_literals;
using test::dos;

namespace {

// A case is a success or a refusal by its message alone: when message is empty the run must write
// report, and when it is not, report is ignored and no percentage file may exist.
struct HostileCase {
    std::string name;
    std::string bytes;
    std::string message; // between the progress line and the continue notice; "" for success
    std::string report;  // the percentage file of a success, with "\n" line ends
};
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs twice with the same expectations, so the in-process run and the built program are
// held to the same text, exit status and files.
class HostileInput : public testing::TestWithParam<HostileCase> {};

// In process, and as the built program.
TEST_P(HostileInput, GivesItsDefinedOutcome) {
    const HostileCase& c = GetParam();
    const std::string working = test::working("m.mtx");
    // What the directory must hold after the run. The matrix file has to be unchanged, and m.pct
    // is expected only for a success, so a refusal that leaves a partial or stray file behind
    // fails the test.
    std::map<std::string, std::string> after = {{"m.mtx", c.bytes}};
    if (c.message.empty())
        after["m.pct"] = dos(c.report);
    for (const bool as_program : {false, true}) {
        SCOPED_TRACE(as_program ? "the built program" : "in process");
        // A new directory for each of the two runs: in a shared one the second would start with
        // the first one's m.pct already there, and the snapshot could not tell which run wrote it.
        test::ScratchDir dir;
        test::write_file(dir / "m.mtx", c.bytes);
        const auto result = as_program ? test::run_binary(dir.path(), {"m.mtx"})
                                       : test::run_in_process(dir.path(), {"m.mtx"});
        // A success adds only a line end to the progress text and exits with 0. A refusal adds its
        // message and the continue notice, and exits with 1. Standard output stays empty either
        // way.
        if (c.message.empty()) {
            EXPECT_EQ(result.err, working + "\n");
            EXPECT_EQ(result.status, 0);
        } else {
            EXPECT_EQ(result.err, working + c.message + test::continue_notice + "\n");
            EXPECT_EQ(result.status, 1);
        }
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(test::snapshot(dir.path()), after);
    }
}

const std::string short_of_values = test::short_of_values("m.mtx");
const std::string too_long = test::long_name_line + test::loading_failed("m.mtx");
const std::string too_many_rows = test::too_many_rows("m.mtx");
const std::string totals_differ = test::totals_differ("m.mtx");
std::string invalid(const std::string& token) {
    return test::invalid_value(token, "m.mtx");
}

// The name serves twice, as the case's name and as its fixture's: "empty" reads hostile/empty.mtx.
// Refusals leave out report, and successes pass "" as the message.
HostileCase from_fixture(const std::string& name, const std::string& message,
                         const std::string& report = "") {
    return {name, test::fixture("hostile/" + name + ".mtx"), message, report};
}

// A count of 2 gives "N0 N1 TOTAL\n". With 100,000 names the line is about 689,000 bytes long and
// is refused for its length, where the names_32 case is refused for its number of responses.
std::string names_on_a_line(int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
        line += "N" + std::to_string(i) + " ";
    return line + "TOTAL\n";
}

// Shares are of the row's total, 30 of 40 being 75.0, and a count of 0 prints as a bare 0.
// Fixtures whose odd bytes must make no difference to the result share this report.
const std::string example_report = "             YES     NO  TOTAL RESPONSES\n"
                                   "MALE        75.0   25.0      40\n"
                                   "FEMALE         0  100.0      20\n"
                                   "\n"
                                   "  TOTAL       30     30      60\n"
                                   "\n"
                                   "\n";

// Where values meet the 32-bit limits the reports show exact results: 2147483647 of a row total of
// -1 is -214748364700.0 percent, and 2147483648 is refused as a value. Sums that would agree only
// after wrapping round must be refused as differing totals. A row whose total is 0 prints 0 in its
// columns, as there is nothing to divide by.
std::vector<HostileCase> hostile_cases() {
    // 1,048,576 characters. As a column line this is refused, but as a row name it is accepted and
    // cut to its first 21 characters. An overlong number is refused, with its first 21 digits
    // quoted.
    const std::string megabyte(1 << 20, 'X');
    return {
        from_fixture("empty", short_of_values),
        from_fixture("blank_lines_only", short_of_values),
        from_fixture("nul_in_column_names", invalid("TOTAL")),
        from_fixture(
            "nul_in_row_name", "",
            "          A  TOTAL RESPONSES\nR     100.0       1\n\nTOTAL        1       1\n\n\n"),
        // The quoted token ends at its NUL, as text does.
        from_fixture("nul_in_count", invalid("")),
        from_fixture("high_bytes_in_names", "",
                     "         \xc9T\xc9      \xff  TOTAL RESPONSES\n"
                     "\xe0\xe1      33.3   66.7       3\n"
                     "\n"
                     "TOTAL        1      2       3\n"
                     "\n"
                     "\n"),
        from_fixture("names_32", test::too_many_responses("m.mtx")),
        from_fixture("values_at_limits", "",
                     "          A      B  TOTAL RESPONSES\n"
                     "R     -214748364700.0  214748364800.0      -1\n"
                     "\n"
                     "TOTAL    2147483647  -2147483648      -1\n"
                     "\n"
                     "\n"),
        from_fixture("value_above_limit", invalid("2147483648")),
        from_fixture("value_below_limit", invalid("-2147483649")),
        from_fixture("sums_wrap_at_32_bits", totals_differ),
        from_fixture("differences_wrap_to_0", totals_differ),
        from_fixture("zero_total_mixed_signs", "",
                     "          A      B  TOTAL RESPONSES\n"
                     "R         0      0       0\n"
                     "S      50.0   50.0       2\n"
                     "\n"
                     "TOTAL        6     -4       2\n"
                     "\n"
                     "\n"),
        from_fixture("lone_cr_in_names", invalid("TOTAL")),
        from_fixture("lone_cr_in_value", "", example_report),
        from_fixture("ctrl_z_in_names", short_of_values),
        from_fixture("ctrl_z_in_body", short_of_values),
        // An editor's byte order mark is not part of the first name.
        from_fixture("byte_order_mark", "", example_report),
        from_fixture("byte_order_mark_alone", short_of_values),
        from_fixture("utf16_little_endian", invalid("")),
        {"megabyte_column_line", megabyte + "\n", too_long, ""},
        {"megabyte_row_name", "A TOTAL\n" + megabyte + " 1 1\nTOTAL 1 1\n", "",
         "                              A  TOTAL RESPONSES\n"
         "XXXXXXXXXXXXXXXXXXXXX     100.0       1\n"
         "\n"
         "                 TOTAL        1       1\n"
         "\n"
         "\n"},
        {"megabyte_value", "A TOTAL\nR " + std::string(1 << 20, '9') + " 1\nTOTAL 1 1\n",
         invalid(std::string(21, '9')), ""},
        {"names_100000", names_on_a_line(100'000), too_long, ""},
        {"rows_311", test::rows_of_one_column(311), too_many_rows, ""},
        {"rows_100000", test::rows_of_one_column(100'000), too_many_rows, ""},
    };
}

INSTANTIATE_TEST_SUITE_P(Files, HostileInput, testing::ValuesIn(hostile_cases()),
                         test::NamedByField());

// A small valid matrix file with notes after it, and its report up to the
// trailing text.
const std::string whole =
    "YES NO TOTAL\r\nMALE 30 10 40\r\nFEMALE 0 20 20\r\nTOTAL 30 30 60 notes\r\n";
// Stops right after the grand total, without a line end, because the trailing text of the matrix
// file follows there directly.
const std::string report_head = dos("             YES     NO  TOTAL RESPONSES\n"
                                    "MALE        75.0   25.0      40\n"
                                    "FEMALE         0  100.0      20\n"
                                    "\n"
                                    "  TOTAL       30     30      60");
// The offset just past the grand total, 57 + 2 = 59 of 67 bytes. The search finds the right place
// only while no earlier number in the text contains "60".
const std::size_t grand_total_end = whole.find("60") + 2;

struct Outcome {
    test::RunResult run;
    std::string report; // "" when none was written
};

// Runs in process only, in a directory of its own, so that no report is left over from the
// previous call. The tests below call it for every byte position.
Outcome convert(const std::string& bytes) {
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", bytes);
    Outcome outcome{test::run_in_process(dir.path(), {"m.mtx"}), ""};
    if (std::filesystem::exists(dir / "m.pct"))
        outcome.report = test::read_file(dir / "m.pct");
    return outcome;
}

TEST(DamagedFile, AFileCutAtAnyByteGivesADefinedMessageOrACorrectReport) {
    // The upper bound is included, so the last round takes the whole file.
    for (std::size_t cut = 0; cut <= whole.size(); ++cut) {
        const std::string prefix = whole.substr(0, cut);
        const Outcome outcome = convert(prefix);
        EXPECT_EQ(check::fault_in_single_file_run(outcome.run.err, outcome.run.status, "m.mtx"), "")
            << "cut at " << cut << ": " << outcome.run.err;
        // Every cut before the end of the grand total must be refused, even one inside it: at 58
        // the file ends in "TOTAL 30 30 6", a readable number that does not agree with the other
        // totals.
        if (cut < grand_total_end) {
            EXPECT_EQ(outcome.run.status, 1) << "cut at " << cut;
            EXPECT_EQ(outcome.report, "") << "cut at " << cut;
        } else {
            // The trailing text is what the cut file holds after the grand total, CR dropped.
            std::string trailing = prefix.substr(grand_total_end);
            // A cut at 66 falls between the last CR and its LF and leaves a CR alone, which the
            // report does not show either.
            std::erase(trailing, '\r');
            EXPECT_EQ(outcome.run.status, 0) << "cut at " << cut;
            EXPECT_EQ(outcome.report, report_head + dos(trailing) + "\r\n\r\n") << "cut at " << cut;
        }
    }
}

// Compares two runs instead of naming messages: the outcomes of the cut files themselves are
// checked by the test above. The bytes after the Ctrl-Z are kept, so reading on past it would
// change the result.
TEST(DamagedFile, CtrlZAnywhereActsAsTheEndOfTheFile) {
    for (std::size_t at = 0; at <= whole.size(); ++at) {
        const Outcome cut = convert(whole.substr(0, at));
        const Outcome stopped = convert(whole.substr(0, at) + "\x1a" + whole.substr(at));
        EXPECT_EQ(stopped.run.err, cut.run.err) << "Ctrl-Z at " << at;
        EXPECT_EQ(stopped.run.status, cut.run.status) << "Ctrl-Z at " << at;
        EXPECT_EQ(stopped.report, cut.report) << "Ctrl-Z at " << at;
    }
}

} // namespace
