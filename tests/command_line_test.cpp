/*
 * Runs the program with lists of arguments and checks how it tells options from file names.
 * Refused command lines must end with a message before a file is touched, both in process and as
 * the built program. The other two groups run in process: one names files that do not exist, so
 * that the messages reveal which arguments were taken as files, and one compares a written report
 * with the expected number of decimal places.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_names.h"
#include "messages.h"
#include "plain_report.h"
#include "support.h"

namespace {

const std::string& usage = test::usage_text;
const std::string illegal = "\nIllegal command line argument.";
const std::string silly =
    "\nSilly number of output digits specified.\nUse a number between 0 and 8.";

// Joins the arguments with blanks and without quotes, for display only. The case names are made
// from this text, so two lists that join alike are told apart by the case number.
std::string joined_args(const std::vector<std::string>& args) {
    std::string line = "rowshare";
    for (const auto& arg : args)
        line += " " + arg;
    return line;
}

struct RefusedCase {
    std::vector<std::string> args;
    std::string err;
};

void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << test::visible(joined_args(c.args));
}

class RefusedCommandLine : public testing::TestWithParam<RefusedCase> {};

// In process, and as the built program: the status is 255 both ways.
TEST_P(RefusedCommandLine, EndsWith255AfterItsMessage) {
    // The matrix is a good one, so a missing a.pct at the end shows that the arguments stopped the
    // run and not the file.
    test::ScratchDir dir;
    test::write_file(dir / "a.mtx", "A TOTAL\nR 1 1\nTOTAL 1 1\n");
    const auto in_process = test::run_in_process(dir.path(), GetParam().args);
    EXPECT_EQ(in_process.err, GetParam().err);
    EXPECT_EQ(in_process.out, "");
    EXPECT_EQ(in_process.status, 255);
    const auto program = test::run_binary(dir.path(), GetParam().args);
    EXPECT_EQ(program.err, GetParam().err);
    EXPECT_EQ(program.out, "");
    EXPECT_EQ(program.status, 255);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.pct")) << "no file may be handled";
}

// The first fault from the left decides: -p 3 -x -I gives the illegal argument message, and -p 9
// -x the one about digits. A -p without a value is illegal. Large values must not wrap into the
// accepted range: 4294967297 is 2^32 + 1 and would become 1 in 32 bits, and -4294967296 would
// become 0.
INSTANTIATE_TEST_SUITE_P(
    Failures, RefusedCommandLine,
    testing::Values(RefusedCase{{}, test::no_arguments + usage}, RefusedCase{{"-I"}, usage},
                    RefusedCase{{"-I", "a.mtx"}, usage},
                    RefusedCase{{"-p", "2", "-I", "a.mtx"}, usage}, RefusedCase{{"-Ix"}, usage},
                    RefusedCase{{"-x", "a.mtx"}, illegal + usage},
                    RefusedCase{{"-p", "3", "-x", "-I"}, illegal + usage},
                    RefusedCase{{"--x", "a.mtx"}, illegal + usage},
                    RefusedCase{{"-p"}, illegal + usage},
                    RefusedCase{{"-p", "1", "-p"}, illegal + usage},
                    RefusedCase{{"-p", "9", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p", "-1", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p9", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p", "4294967297", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p", "-4294967296", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p", " 99999999999999999999", "a.mtx"}, silly + usage},
                    // Past 2^64 too, where a 64-bit sum would wrap to a small value.
                    RefusedCase{{"-p", "18446744073709551617", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p", "-18446744073709551615", "a.mtx"}, silly + usage},
                    RefusedCase{{"-p", "9", "-x"}, silly + usage}),
    test::NamedAfterPrint());

// An empty list gives a single line end, which is what a run without files writes.
std::string cannot_open(const std::vector<std::string>& names) {
    std::string err;
    for (const auto& name : names)
        err += test::cannot_open(name) + test::continue_notice;
    return err + "\n";
}

struct FileListCase {
    std::vector<std::string> args;
    std::vector<std::string> handled; // in order; none of them exists
};

void PrintTo(const FileListCase& c, std::ostream* os) {
    *os << test::visible(joined_args(c.args));
}

class FileList : public testing::TestWithParam<FileListCase> {};

// Every name taken as a file leaves its own message, so the error text shows both the choice and
// the order. One failed file is enough for status 1, and a run without files ends with 0.
TEST_P(FileList, BeginsRightAfterTheOptions) {
    test::ScratchDir dir;
    const auto result = test::run_in_process(dir.path(), GetParam().args);
    EXPECT_EQ(result.err, cannot_open(GetParam().handled));
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.status, GetParam().handled.empty() ? 0 : 1);
}

// -p takes the next argument as its value whatever it looks like, so in -p -I x the file is x and
// no usage text appears. The first argument that is no option, a lone - included, ends the
// options, and so does --. After that even -p and a second -- are file names.
INSTANTIATE_TEST_SUITE_P(
    Forms, FileList,
    testing::Values(FileListCase{{"a", "b"}, {"a", "b"}}, FileListCase{{"-p", "3"}, {}},
                    FileListCase{{"-p", "a"}, {}}, FileListCase{{"-p3", "a", "b"}, {"a", "b"}},
                    FileListCase{{"-p", "3", "-p", "5", "f"}, {"f"}},
                    FileListCase{{"--", "-p"}, {"-p"}}, FileListCase{{"-p", "2", "--"}, {}},
                    FileListCase{{"--", "--"}, {"--"}},
                    FileListCase{{"a.mat", "-p", "3"}, {"a.mat", "-p", "3"}},
                    FileListCase{{"a", "-I"}, {"a", "-I"}}, FileListCase{{"-", "b"}, {"-", "b"}},
                    FileListCase{{"-p", "-I", "x"}, {"x"}}, FileListCase{{"-p", "x", "f"}, {"f"}}),
    test::NamedAfterPrint());

struct PlacesCase {
    std::vector<std::string> options;
    int places; // that the report is written at
};

void PrintTo(const PlacesCase& c, std::ostream* os) {
    *os << test::visible(joined_args(c.options));
}

class DecimalPlaces : public testing::TestWithParam<PlacesCase> {};

TEST_P(DecimalPlaces, LastAcceptedValueCounts) {
    test::ScratchDir dir;
    // The shares are one third and two thirds, which never come out even, so each number of places
    // gives a different report.
    const std::string matrix = "A B TOTAL\nR 1 2 3\nTOTAL 1 2 3\n";
    test::write_file(dir / "m.mtx", matrix);
    // A copy, since the file name has to be added behind the options.
    auto args = GetParam().options;
    args.push_back("m.mtx");
    const auto result = test::run_in_process(dir.path(), args);
    ASSERT_EQ(result.status, 0) << result.err;
    // The first of the three line feeds is the text after the matrix, its own last line end, and
    // the other two are those the program adds. They become CR LF together with the rest.
    EXPECT_EQ(test::read_file(dir / "m.pct"),
              test::dos(test::plain_report(matrix, GetParam().places) + "\n\n\n"));
}

// Without -p one place is used. A value is read up to its first character that is no digit, after
// blanks and a sign, so 3x counts as 3 and x as 0.
INSTANTIATE_TEST_SUITE_P(Values, DecimalPlaces,
                         testing::Values(PlacesCase{{}, 1}, PlacesCase{{"-p", "0"}, 0},
                                         PlacesCase{{"-p", "x"}, 0}, PlacesCase{{"-p", "3x"}, 3},
                                         PlacesCase{{"-p", " +8"}, 8}, PlacesCase{{"-p8"}, 8},
                                         PlacesCase{{"-p", "3", "-p", "5"}, 5},
                                         PlacesCase{{"-p", "2", "--"}, 2}),
                         test::NamedAfterPrint());

} // namespace
