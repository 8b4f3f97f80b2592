/*
 * Checks that DOS text is read with its carriage returns dropped and its end at the first Ctrl-Z,
 * and that output turns each line feed into CR LF. Fixed cases pin down lines, tokens and numbers;
 * random ones run the reader beside a plain model over the same text and compare results and
 * positions step by step. The copying tests send an input through copy_rest() to a DosTextOutput
 * on a scratch file, read that file back and compare it with a byte-by-byte rendering. Block sizes
 * are kept small in many tests so that numbers, tokens and line ends straddle the edges of blocks.
 * The last input test reads from a pipe, where bytes can be looked at again only if they were
 * kept.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>

#include "case_names.h"
#include "descriptor.h"
#include "directory.h"
#include "dos_text_input.h"
#include "dos_text_output.h"
#include "input_file.h"
#include "support.h"
#include "trailing_text.h"

using rowshare::DosTextInput;
using rowshare::DosTextOutput;
using Read = DosTextInput::NumberRead;

using test::read_all;
using test::TextInput;

TEST(DosTextInput, DropsEveryCarriageReturnAndStopsAtCtrlZ) {
    // A CR goes even where no line feed follows, so "b\rc" reads as "bc". The byte 0xFF is data
    // and must not be taken for the end of the input.
    EXPECT_EQ(read_all(*TextInput("a\r\nb\rc\r\r\n\xff")), "a\nbc\n\xff");
    EXPECT_EQ(read_all(*TextInput("one\r\ntwo\x1athree\x1a")), "one\ntwo");
    EXPECT_EQ(read_all(*TextInput("\x1a\r\n")), "");
    EXPECT_EQ(read_all(*TextInput("")), "");
}

TEST(DosTextInput, CarriageReturnsAcrossBlockBoundariesAreDropped) {
    std::string bytes;
    std::string expected;
    // Each round adds 10 bytes that read as 7, so the text runs to 300,000 bytes. As 10 does not
    // divide a power of two, edges of blocks of such a size fall at different places in the
    // pattern.
    while (bytes.size() < 300'000) {
        bytes += "row 12\r\n\r\r";
        expected += "row 12\n";
    }
    TextInput input(bytes + "end\x1a tail");
    EXPECT_EQ(read_all(*input), expected + "end");
}

TEST(DosTextInput, NonExistentFileIsNotOpen) {
    DosTextInput input;
    EXPECT_FALSE(test::open_input_file(input, "/nonexistent/rowshare/input"));
}

// read_line() leaves the line feed unread, which is why the caller takes it with get(). A line
// longer than the capacity comes in pieces: "second" with room for 3 gives "sec", and the next
// call goes on with "ond". A result of 0 can therefore mean an empty line as well as the end, and
// at_end() tells them apart.
TEST(DosTextInput, ReadLineStopsBeforeTheLineFeedOrAtCapacity) {
    TextInput input("  first line\r\nsecond");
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
    TextInput input(" \t\v\f\r\nMALE\x0bRESPONDENTS-OF-THE-SURVEY\xe9 x");
    // One byte more than the capacity of 5 passed below, for the NUL that ends the stored text.
    char token[6];
    ASSERT_EQ(input->read_token(token, 5), 4u);
    EXPECT_STREQ(token, "MALE");
    // The length counts the whole token, 25 characters and the byte 0xE9, though only 5 are
    // stored. A caller sees from a length above its capacity that the token was cut. The rest is
    // consumed too, so the next byte is the blank after it.
    ASSERT_EQ(input->read_token(token, 5), 26u);
    EXPECT_STREQ(token, "RESPO");
    EXPECT_EQ(input->get(), ' ');
    EXPECT_EQ(input->read_token(token, 5), 1u);
    // Length 0 means that no token is left; the buffer is still written, as an empty string, and
    // does not keep the "x" of the call before.
    EXPECT_EQ(input->read_token(token, 5), 0u);
    EXPECT_STREQ(token, "");
}

// One input and what a single read_int() makes of it. The value counts only where the result is
// Read::value; the other cases carry 0 there.
struct IntCase {
    const char* input;
    Read result;
    std::int32_t value;
    const char* token; // the invalid token, or the rest of the input after a value
};

// GoogleTest finds this overload through the argument's type and shows the input text in place of
// the raw bytes of the struct.
void PrintTo(const IntCase& c, std::ostream* os) {
    *os << '"' << test::visible(c.input) << '"';
}

class ReadInt : public testing::TestWithParam<IntCase> {};

TEST_P(ReadInt, ReadsSignAndDigitsUpToTheFirstNonDigit) {
    const IntCase& c = GetParam();
    TextInput input(c.input);
    // A mark that no case yields, so that the check below can tell that read_int() leaves its
    // argument alone when it gives no value.
    std::int32_t value = 12345;
    ASSERT_EQ(input->read_int(value), c.result);
    if (c.result == Read::value) {
        EXPECT_EQ(value, c.value);
        // Reading stops right at the first byte that is not a digit and leaves it unread: "30-5"
        // gives 30 and "-5" remains.
        EXPECT_EQ(read_all(*input), c.token);
    } else {
        EXPECT_EQ(value, 12345);
        if (c.result == Read::invalid) {
            EXPECT_EQ(input->invalid_token(), c.token);
        }
    }
}

// The cases sit on both sides of the 32-bit limits. 4294967336 is 2^32 + 40 and 4294967297 is 2^32
// + 1, which would pass for 40 and 1 if the sum were let wrap. Leading zeros do not count towards
// the range, however many there are. An invalid token is reported with its sign but cut to 21
// characters, as the alphabet ending at U shows. The lowest value is written as -2147483647 - 1
// because 2147483648 does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Values, ReadInt,
    testing::Values(
        IntCase{"  \r\n\t42 rest", Read::value, 42, " rest"}, IntCase{"+7", Read::value, 7, ""},
        IntCase{"-7\n", Read::value, -7, "\n"}, IntCase{"007", Read::value, 7, ""},
        IntCase{"30-5", Read::value, 30, "-5"}, IntCase{"60abc", Read::value, 60, "abc"},
        IntCase{"2147483647", Read::value, 2147483647, ""},
        IntCase{"-2147483648", Read::value, -2147483647 - 1, ""},
        IntCase{"0000000000000000000000000000012 ", Read::value, 12, " "},
        IntCase{"   999999999x", Read::value, 999999999, "x"},
        IntCase{"1000000000 ", Read::value, 1000000000, " "},
        IntCase{" \t 17 ", Read::value, 17, " "}, IntCase{"", Read::end, 0, ""},
        IntCase{" \r\n \x1a 5", Read::end, 0, ""}, IntCase{"abc 5", Read::invalid, 0, "abc"},
        IntCase{"- 5", Read::invalid, 0, "-"}, IntCase{"+x", Read::invalid, 0, "+x"},
        IntCase{"-", Read::invalid, 0, "-"}, IntCase{"TOTAL 5", Read::invalid, 0, "TOTAL"},
        IntCase{"2147483648", Read::invalid, 0, "2147483648"},
        IntCase{"-2147483649", Read::invalid, 0, "-2147483649"},
        IntCase{"99999999999999999999999999999x", Read::invalid, 0, "999999999999999999999"},
        IntCase{"4294967336 ", Read::invalid, 0, "4294967336"},
        IntCase{"  4294967297 ", Read::invalid, 0, "4294967297"},
        IntCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", Read::invalid, 0, "ABCDEFGHIJKLMNOPQRSTU"}),
    test::NamedAfterPrint());

// Small blocks, so that small inputs cross their edges.
constexpr std::size_t block = 64;

TEST(DosTextInput, NumbersAcrossTheEdgeOfABlockReadWhole) {
    // Blocks are read from the file whole; CR bytes before the edge move it.
    for (std::size_t before : {block - 3, block - 1, block, block + 1}) {
        // The blanks, CR and LF make up `before` bytes, so the first number starts at that offset.
        // With 61 its digits "123" end the first block of 64 and "4567" begin the second; with 64
        // it starts the second block.
        TextInput input(std::string(before - 2, ' ') + "\r\n1234567 -2147483648 99999999999x 1",
                        block);
        std::int32_t value = 0;
        ASSERT_EQ(input->read_int(value), Read::value) << before;
        EXPECT_EQ(value, 1234567) << before;
        ASSERT_EQ(input->read_int(value), Read::value) << before;
        EXPECT_EQ(value, -2147483647 - 1) << before;
        ASSERT_EQ(input->read_int(value), Read::invalid) << before;
        EXPECT_EQ(input->invalid_token(), "99999999999x") << before;
        // Reading 1 here shows that the invalid token was consumed up to its white space, so one
        // bad number does not spoil those after it.
        ASSERT_EQ(input->read_int(value), Read::value) << before;
        EXPECT_EQ(value, 1) << before;
    }
    // The token is 31 bytes long, and the 21 that are reported come from two blocks: 16 and 5 of
    // them with 48 blanks before, 1 and 20 with 63.
    for (std::size_t before : {block - 16, block - 6, block - 1}) {
        TextInput input(std::string(before, ' ') + std::string(30, '7') + "x", block);
        std::int32_t value = 0;
        ASSERT_EQ(input->read_int(value), Read::invalid) << before;
        EXPECT_EQ(input->invalid_token(), std::string(21, '7')) << before;
    }
}

// What read_int() reads, told the plain way over the text with its CRs
// dropped: white space, a sign, digits, the 32-bit range; an invalid token
// is taken whole. `at` moves past what is read.
struct ModelRead {
    Read result;
    std::int64_t value;
};
// Expects text without CRs and without a Ctrl-Z, which it does not treat as an end. After a value,
// `at` stands on the first byte that is not a digit; after an invalid token, on the white space
// behind it or at the end.
ModelRead model_read_int(const std::string& text, std::size_t& at) {
    auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (at < text.size() && white(text[at]))
        ++at;
    if (at == text.size())
        return {Read::end, 0};
    const bool negative = text[at] == '-';
    if (text[at] == '+' || text[at] == '-')
        ++at;
    std::int64_t magnitude = 0;
    bool any = false;
    // The sum is held at 2^32, so it cannot overflow 64 bits however many digits follow. Once
    // there it stays there, and 2^32 lies above both limits tested next, so a long number is still
    // found invalid.
    for (; at < text.size() && digit(text[at]); ++at, any = true)
        magnitude =
            std::min<std::int64_t>(magnitude * 10 + (text[at] - '0'), std::int64_t{1} << 32);
    // The limit is 2147483648 after a minus sign and 2147483647 otherwise. A sign with no digits
    // is invalid as well.
    if (!any || magnitude > (std::int64_t{1} << 31) - (negative ? 0 : 1)) {
        while (at < text.size() && !white(text[at]))
            ++at;
        return {Read::invalid, 0};
    }
    return {Read::value, negative ? -magnitude : magnitude};
}

// Numbers of every length, blanks of every run, and the bytes next to the
// digits ('/', ':', 0xB0 to 0xB9 and others whose low half is a digit's).
std::string random_number_text(std::mt19937& random) {
    // The NUL needs the sized constructor, since a string made from the literal "\0" would be
    // empty.
    static const std::string odd[] = {"/",  ":",  "\xb5", "\xf3", "A", std::string(1, '\0'),
                                      "\t", "\n", "\r",   "-",    "+", "\x30\x3a",
                                      "p"};
    std::string text;
    const int tokens = 1 + static_cast<int>(random() % 60);
    for (int t = 0; t < tokens; ++t) {
        // From 0 to 11 blanks; with none, two runs of digits join into one longer number.
        text.append(random() % 12, ' ');
        if (random() % 8 == 0)
            text += odd[random() % std::size(odd)];
        // Mostly up to 7 digits, which fit 32 bits; one time in four up to 12, which may not.
        const int digits = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 12 : 7));
        for (int d = 0; d < digits; ++d)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 10 == 0)
            text += odd[random() % std::size(odd)];
    }
    return text;
}

TEST(DosTextInput, RowsOfNumbersReadAsTheirTextSays) {
    // A fixed seed gives the same texts on each run, so a failing round can be repeated.
    std::mt19937 random(20261231);
    for (int round = 0; round < 4000; ++round) {
        const std::string bytes = random_number_text(random);
        std::string text = bytes;
        // The model works on what is left after the CRs go, so `at` counts delivered characters,
        // not bytes of the file. The comparison with offset() below relies on that.
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        const std::size_t block_size = round % 3 == 0 ? 16 : round % 3 == 1 ? 64 : 128 * 1024;
        TextInput input(bytes, block_size);
        std::size_t at = 0;
        for (int step = 0;; ++step) {
            std::int32_t values[8];
            const int wanted = static_cast<int>(random() % 8);
            // read_usual_ints() may stop short of `wanted`, even at 0, and that is accepted. What
            // it does deliver must match the model number by number, and the read_int() after it
            // must go on from exactly where it stopped.
            const int read = input->read_usual_ints(values, wanted);
            ASSERT_LE(read, wanted);
            for (int k = 0; k < read; ++k) {
                const ModelRead expected = model_read_int(text, at);
                ASSERT_EQ(expected.result, Read::value) << test::visible(bytes) << " at " << at;
                ASSERT_EQ(values[k], expected.value) << test::visible(bytes) << " at " << at;
            }
            std::int32_t value = 0;
            const ModelRead expected = model_read_int(text, at);
            const Read result = input->read_int(value);
            ASSERT_EQ(result, expected.result) << test::visible(bytes) << " at " << at;
            if (result == Read::value) {
                ASSERT_EQ(value, expected.value) << test::visible(bytes) << " at " << at;
            }
            ASSERT_EQ(input->offset(), at) << test::visible(bytes) << " step " << step;
            // The only way out of the loop. It is reached because each read_int() before the end
            // moves past at least one byte.
            if (result == Read::end)
                break;
        }
    }
}

// Tokens of every length, of bytes next to white space and far from it (NUL
// and other control bytes, DEL, bytes from 0x80 on), between runs of every
// kind of white space, read as the text says across the edges of blocks.
TEST(DosTextInput, TokensReadAsTheirTextSays) {
    auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    static const char token_bytes[] = {'A',    'z', '0',    '\0',   '\x01', '\x08', '\x0e',
                                       '\x1f', '!', '\x7f', '\x80', '\xa0', '\xff', '\x1a'};
    static const char white_bytes[] = {' ', '\t', '\n', '\v', '\f', '\r'};
    std::mt19937 random(1231);
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const int tokens = 1 + static_cast<int>(random() % 12);
        for (int t = 0; t < tokens; ++t) {
            for (int k = static_cast<int>(random() % 4); k > 0; --k)
                bytes += white_bytes[random() % std::size(white_bytes)];
            // The last entry, Ctrl-Z, is left out of the draw by the "- 1", as it would end the
            // input early. With no white space drawn before it, a token joins the one before and
            // can grow past 30 bytes.
            for (int k = 1 + static_cast<int>(random() % 30); k > 0; --k)
                bytes += token_bytes[random() % (std::size(token_bytes) - 1)];
        }
        // What reading makes of it: CRs dropped (a Ctrl-Z is never written).
        std::string text = bytes;
        // This can join tokens too: where a CR alone stands between "A" and "z", the reader must
        // give "Az".
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        const std::size_t block_size = round % 3 == 0 ? 16 : round % 3 == 1 ? 64 : 128 * 1024;
        TextInput input(bytes, block_size);
        // `out` has 32 bytes, enough for 21 and the NUL. Capacity changes every round and block
        // size goes round in threes, so six rounds meet each pairing.
        const std::size_t capacity = round % 2 == 0 ? 5 : 21;
        std::size_t at = 0;
        for (;;) {
            while (at < text.size() && white(text[at]))
                ++at;
            const std::size_t start = at;
            while (at < text.size() && !white(text[at]))
                ++at;
            char out[32];
            const std::size_t length = input->read_token(out, capacity);
            ASSERT_EQ(length, at - start) << test::visible(bytes);
            // Compared by length, not as C strings, because a token may hold NUL bytes.
            ASSERT_EQ(std::string(out, std::min(length, capacity)),
                      text.substr(start, std::min(length, capacity)))
                << test::visible(bytes);
            ASSERT_EQ(out[std::min(length, capacity)], '\0');
            if (length == 0)
                break;
        }
    }
}

// A regular file read whole by a read that comes short, at the size it had
// when it was opened, is not read again to meet its end: what is written to
// it after that read is not read. Where its size is not known, the reading
// goes on to the end the file has then.
TEST(DosTextInput, AFileReadToItsSizeIsNotReadAgain) {
    for (const bool size_known : {true, false}) {
        SCOPED_TRACE(size_known ? "size known" : "size not known");
        test::ScratchDir dir;
        const auto path = dir / "m.mtx";
        test::write_file(path, "12 34");
        rowshare::Directory directory;
        const int descriptor = directory.open_file(path.string());
        ASSERT_GE(descriptor, 0);
        DosTextInput input;
        input.open(rowshare::Descriptor(descriptor), directory.opened_regular_file(),
                   size_known ? directory.opened_size() : rowshare::unknown_size);
        std::int32_t value = 0;
        ASSERT_EQ(input.read_int(value), Read::value);
        EXPECT_EQ(value, 12);
        {
            // The inner scope closes the stream, so the bytes are in the file before the next
            // read. The blank before 56 matters where the size is not known: without it the digits
            // would run on from 34.
            std::ofstream more(path, std::ios::binary | std::ios::app);
            more << " 56";
        }
        ASSERT_EQ(input.read_int(value), Read::value);
        EXPECT_EQ(value, 34);
        if (size_known) {
            EXPECT_EQ(input.read_int(value), Read::end);
        } else {
            ASSERT_EQ(input.read_int(value), Read::value);
            EXPECT_EQ(value, 56);
        }
    }
}

TEST(DosTextOutput, TurnsEveryLineFeedIntoCrLfAndChangesNothingElse) {
    test::ScratchDir dir;
    const auto path = dir / "out";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    {
        DosTextOutput output;
        // The output writes to the descriptor itself and not through the FILE, so flush() must
        // come before the file is closed and read back.
        output.start(::fileno(file));
        // A CR already there, 0xFF and Ctrl-Z pass through unchanged: only line feeds are treated
        // on output, unlike on input.
        output.write("a\nb\r\xff\x1a");
        output.write("\n");
        output.write("   ");
        // These line feeds double to 400,000 bytes, the most that the output can grow.
        output.write(std::string(200'000, '\n'));
        EXPECT_TRUE(output.flush());
    }
    std::fclose(file);
    std::string expected = "a\r\nb\r\xff\x1a\r\n   ";
    for (int i = 0; i < 200'000; ++i)
        expected += "\r\n";
    EXPECT_EQ(test::read_file(path), expected);
}

// On Linux, writes to /dev/full fail with ENOSPC. The second write must not wipe out the error of
// the first, and flush() must still report it.
TEST(DosTextOutput, RemembersAFailedWrite) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full on this machine";
    DosTextOutput output;
    output.start(::fileno(full));
    output.write(std::string(100'000, 'x'));
    output.write("more");
    EXPECT_FALSE(output.flush());
    EXPECT_EQ(output.error(), ENOSPC);
    std::fclose(full);
}

namespace {

// What copying the rest of a file as DOS text must give: the bytes up to the
// first Ctrl-Z, CRs dropped, every line feed written as CR LF.
std::string copied_as_dos_text(const std::string& bytes) {
    std::string copy;
    for (const char byte : bytes.substr(0, bytes.find('\x1a'))) {
        if (byte == '\n')
            copy += "\r\n";
        else if (byte != '\r')
            copy += byte;
    }
    return copy;
}

// Copies a file as DOS text: `skip` bytes one by one, then the rest block by
// block.
std::string copy_blocks(const std::string& bytes, std::size_t skip) {
    test::ScratchDir dir;
    const auto path = dir / "out";
    TextInput input(bytes, block);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return "";
    {
        DosTextOutput output;
        output.start(::fileno(file));
        std::string first;
        // `skip` counts characters as get() delivers them, so dropped CRs are not counted.
        // Stopping at the end allows a `skip` larger than the input. copy_rest() then has to start
        // wherever this leaves off, often in the middle of a block.
        for (std::size_t i = 0; i < skip && !input->at_end(); ++i)
            first += static_cast<char>(input->get());
        output.write(first);
        rowshare::copy_rest(*input, output);
        EXPECT_TRUE(output.flush());
    }
    std::fclose(file);
    return test::read_file(path);
}

// A line is 44 bytes with its CR LF, so its ends shift against blocks of 64. The cut to `size` may
// fall inside a line.
std::string dos_lines(std::size_t size) {
    std::string lines;
    while (lines.size() < size)
        lines += "Notes on the survey, kept with the matrix.\r\n";
    return lines.substr(0, size);
}

} // namespace

TEST(DosTextInput, BlocksWithCrLfLineEndsOnlyAreCopiedAsTheyStand) {
    const std::string bytes = "head\r\n" + dos_lines(6 * block) + "last\r\n";
    // Taking 5 characters uses up the 6 bytes "head\r\n", so the copy starts at the first full
    // line.
    EXPECT_EQ(test::first_difference(copy_blocks(bytes, 5), copied_as_dos_text(bytes)),
              std::string::npos);
}

TEST(DosTextInput, LineEndsAtTheEdgesOfBlocksAreCopiedAsDosText) {
    // The first block is the file's first `block` bytes; `edge` is where the
    // second begins.
    constexpr std::size_t edge = block;
    const std::string lines = dos_lines(3 * edge);
    struct Shape {
        const char* name;
        // Offset in the file of the first byte to be overwritten.
        std::size_t at;
        std::string bytes;
    };
    for (const Shape& shape : {
             Shape{"CR LF across the edge", edge - 1, "\r\n"},
             Shape{"CR ends a block, bare LF begins the next", edge - 1, "\rx\n"},
             Shape{"bare LF begins a block", edge, "\n"},
             Shape{"CR begins a block", edge, "\r\n"},
             Shape{"bare LF in a later block", 2 * edge + 20, "x\n"},
             Shape{"bare CR in a later block", 2 * edge + 30, "\rx"},
             Shape{"CR CR LF", edge + 5, "\r\r\n"},
             Shape{"Ctrl-Z in a later block", 2 * edge + 7, "\x1a"},
             Shape{"Ctrl-Z ends the first block", edge - 1, "\x1a"},
             Shape{"NUL in a later block", edge + 9, std::string(1, '\0')},
         }) {
        std::string bytes = lines;
        // Overwrites as many bytes as it puts in, so the length stays the same and later offsets
        // keep their place relative to the blocks.
        bytes.replace(shape.at, shape.bytes.size(), shape.bytes);
        for (const std::size_t skip : {0u, 10u}) {
            EXPECT_EQ(test::first_difference(copy_blocks(bytes, skip), copied_as_dos_text(bytes)),
                      std::string::npos)
                << shape.name << ", " << skip << " bytes taken first";
        }
    }
}

TEST(DosTextInput, RandomLineEndsAreCopiedAsDosText) {
    std::mt19937 random(7);
    const std::string alphabet = "ab \r\r\n\n\n";
    for (int round = 0; round < 20; ++round) {
        // From 128 to 191 bytes, so there are at least two full blocks.
        std::string bytes(2 * block + random() % block, 'x');
        for (auto& byte : bytes)
            byte = random() % 4 == 0 ? alphabet[random() % alphabet.size()] : 'x';
        if (round % 4 == 3)
            bytes[random() % bytes.size()] = '\x1a';
        // Often more than the whole input, in which case nothing is left for copy_rest() to copy.
        const std::size_t skip = random() % 1000;
        EXPECT_EQ(test::first_difference(copy_blocks(bytes, skip), copied_as_dos_text(bytes)),
                  std::string::npos)
            << "round " << round;
    }
}

// Of a pipe, the bytes read while they are kept are all the copy a hint is
// checked on has: whole only where the input ended while they were kept.
TEST(DosTextInput, ThePipesBytesKeptAreThoseReadWhileKept) {
    for (const bool kept_to_the_end : {false, true}) {
        SCOPED_TRACE(kept_to_the_end ? "kept to the end" : "kept for the first token");
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        const std::string bytes = "A B\nthe rest of the file\n";
        // The 25 bytes fit in the pipe's buffer, so writing them before anyone reads does not
        // block. Closing the write end afterwards lets the reader meet the end instead of waiting.
        ASSERT_TRUE(rowshare::write_all(ends[1], bytes.data(), bytes.size()));
        ::close(ends[1]);
        // Blocks of 4 bytes make the first one exactly "A B\n". That is what is kept in the first
        // round, although only "A" has been taken as a token when keeping stops.
        DosTextInput input(4);
        input.open(rowshare::Descriptor(ends[0]), false);
        // Has to come before the first read, since bytes already taken from a pipe cannot be read
        // again.
        input.keep_bytes_read(true);
        char token[8];
        ASSERT_EQ(input.read_token(token, 7), 1u);
        if (!kept_to_the_end)
            input.keep_bytes_read(false);
        rowshare::TrailingText(input).skip();
        input.keep_bytes_read(false);
        std::string copy;
        bool whole = false;
        // The bytes kept can still be fetched after keeping has been turned off. The call succeeds
        // in both rounds, and only `whole` says whether the copy reaches the end of the input;
        // 1024 is more than there is, so the limit does not cut it.
        ASSERT_TRUE(input.bytes_from_start(1024, copy, whole));
        EXPECT_EQ(copy, kept_to_the_end ? bytes : "A B\n");
        EXPECT_EQ(whole, kept_to_the_end);
    }
}
