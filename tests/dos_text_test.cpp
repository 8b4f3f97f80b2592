#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "support.h"

using rowshare::DosTextInput;
using rowshare::DosTextOutput;
using Read = DosTextInput::NumberRead;

using test::InputFile;
using test::read_all;

TEST(DosTextInput, DropsEveryCarriageReturnAndStopsAtCtrlZ) {
    EXPECT_EQ(read_all(*InputFile("a\r\nb\rc\r\r\n\xff")), "a\nbc\n\xff");
    EXPECT_EQ(read_all(*InputFile("one\r\ntwo\x1athree\x1a")), "one\ntwo");
    EXPECT_EQ(read_all(*InputFile("\x1a\r\n")), "");
    EXPECT_EQ(read_all(*InputFile("")), "");
}

TEST(DosTextInput, CarriageReturnsAcrossBlockBoundariesAreDropped) {
    std::string bytes;
    std::string expected;
    while (bytes.size() < 300'000) {
        bytes += "row 12\r\n\r\r";
        expected += "row 12\n";
    }
    InputFile input(bytes + "end\x1a tail");
    EXPECT_EQ(read_all(*input), expected + "end");
}

TEST(DosTextInput, NonExistentFileIsNotOpen) {
    EXPECT_FALSE(DosTextInput("/nonexistent/rowshare/input").is_open());
}

TEST(DosTextInput, ReadLineStopsBeforeTheLineFeedOrAtCapacity) {
    InputFile input("  first line\r\nsecond");
    char buffer[32];
    ASSERT_EQ(input->read_line(buffer, sizeof buffer), 12u);
    EXPECT_EQ(std::string(buffer, 12), "  first line");
    EXPECT_EQ(input->get(), '\n');
    ASSERT_EQ(input->read_line(buffer, 3), 3u);
    EXPECT_EQ(std::string(buffer, 3), "sec");
    EXPECT_EQ(input->read_line(buffer, sizeof buffer), 3u);
    EXPECT_TRUE(input->at_end());
    EXPECT_EQ(input->read_line(buffer, sizeof buffer), 0u);
}

TEST(DosTextInput, ReadTokenStoresItsStartAndReportsItsWholeLength) {
    InputFile input(" \t\v\f\r\nMALE\x0bRESPONDENTS-OF-THE-SURVEY\xe9 x");
    char token[6];
    ASSERT_EQ(input->read_token(token, 5), 4u);
    EXPECT_STREQ(token, "MALE");
    ASSERT_EQ(input->read_token(token, 5), 26u);
    EXPECT_STREQ(token, "RESPO");
    EXPECT_EQ(input->get(), ' ');
    EXPECT_EQ(input->read_token(token, 5), 1u);
    EXPECT_EQ(input->read_token(token, 5), 0u);
    EXPECT_STREQ(token, "");
}

struct IntCase {
    const char* input;
    Read result;
    std::int32_t value;
    const char* token; // the invalid token, or the rest of the input after a value
};

void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << test::visible(c.input) << '"';
}

class ReadInt : public testing::TestWithParam<IntCase> {};

TEST_P(ReadInt, ReadsSignAndDigitsUpToTheFirstNonDigit) {
    const IntCase& c = GetParam();
    InputFile input(c.input);
    std::int32_t value = 12345;
    ASSERT_EQ(input->read_int(value), c.result);
    if (c.result == Read::value) {
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(read_all(*input), c.token);
    } else {
        EXPECT_EQ(value, 12345);
        if (c.result == Read::invalid) {
            EXPECT_EQ(input->invalid_token(), c.token);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadInt,
    testing::Values(
        IntCase{"  \r\n\t42 rest", Read::value, 42, " rest"}, IntCase{"+7", Read::value, 7, ""},
        IntCase{"-7\n", Read::value, -7, "\n"}, IntCase{"007", Read::value, 7, ""},
        IntCase{"30-5", Read::value, 30, "-5"}, IntCase{"60abc", Read::value, 60, "abc"},
        IntCase{"2147483647", Read::value, 2147483647, ""},
        IntCase{"-2147483648", Read::value, -2147483647 - 1, ""},
        IntCase{"0000000000000000000000000000012 ", Read::value, 12, " "},
        IntCase{"", Read::end, 0, ""}, IntCase{" \r\n \x1a 5", Read::end, 0, ""},
        IntCase{"abc 5", Read::invalid, 0, "abc"}, IntCase{"- 5", Read::invalid, 0, "-"},
        IntCase{"+x", Read::invalid, 0, "+x"}, IntCase{"-", Read::invalid, 0, "-"},
        IntCase{"TOTAL 5", Read::invalid, 0, "TOTAL"},
        IntCase{"2147483648", Read::invalid, 0, "2147483648"},
        IntCase{"-2147483649", Read::invalid, 0, "-2147483649"},
        IntCase{"99999999999999999999999999999x", Read::invalid, 0, "999999999999999999999"},
        IntCase{"4294967336 ", Read::invalid, 0, "4294967336"},
        IntCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", Read::invalid, 0, "ABCDEFGHIJKLMNOPQRSTU"}));

TEST(DosTextInput, NumbersAcrossTheEdgeOfABlockReadWhole) {
    // Blocks are 64 KiB of the file; CR bytes before the edge move it.
    for (std::size_t before : {65533u, 65535u, 65536u, 65537u}) {
        InputFile input(std::string(before - 2, ' ') + "\r\n1234567 -2147483648 99999999999x 1");
        std::int32_t value = 0;
        ASSERT_EQ(input->read_int(value), Read::value) << before;
        EXPECT_EQ(value, 1234567) << before;
        ASSERT_EQ(input->read_int(value), Read::value) << before;
        EXPECT_EQ(value, -2147483647 - 1) << before;
        ASSERT_EQ(input->read_int(value), Read::invalid) << before;
        EXPECT_EQ(input->invalid_token(), "99999999999x") << before;
        ASSERT_EQ(input->read_int(value), Read::value) << before;
        EXPECT_EQ(value, 1) << before;
    }
    for (std::size_t before : {65520u, 65530u, 65535u}) {
        InputFile input(std::string(before, ' ') + std::string(30, '7') + "x");
        std::int32_t value = 0;
        ASSERT_EQ(input->read_int(value), Read::invalid) << before;
        EXPECT_EQ(input->invalid_token(), std::string(21, '7')) << before;
    }
}

TEST(DosTextOutput, TurnsEveryLineFeedIntoCrLfAndChangesNothingElse) {
    test::ScratchDir dir;
    const auto path = dir / "out";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
        DosTextOutput output(file);
        output.write("a\nb\r\xff\x1a");
        output.write("\n");
        output.write("   ");
        output.write(std::string(200'000, '\n'));
        EXPECT_TRUE(output.flush());
    }
    std::fclose(file);
    std::string expected = "a\r\nb\r\xff\x1a\r\n   ";
    for (int i = 0; i < 200'000; ++i)
        expected += "\r\n";
    EXPECT_EQ(test::read_file(path), expected);
}

TEST(DosTextOutput, RemembersAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full on this machine";
    DosTextOutput output(full);
    output.write(std::string(100'000, 'x'));
    output.write("more");
    EXPECT_FALSE(output.flush());
    EXPECT_TRUE(output.failed());
    std::fclose(full);
}
