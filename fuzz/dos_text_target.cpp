// Arbitrary bytes as a DOS text file, read as the tool reads a matrix file
// (values and tokens) and then copied as it copies trailing text, against a
// plain model of both: reading drops every CR and ends at the first Ctrl-Z,
// writing turns every line feed into CR LF. The first byte is the number of
// reads before the copy; the bits of the second choose, in turn, a value (1) or
// a token (0). The input is read in tiny blocks, so that the edges of blocks
// fall everywhere in these small inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "dos_text_input.h"
#include "dos_text_output.h"
#include "fuzz_support.h"
#include "input_file.h"

namespace {

using rowshare::DosTextInput;
using rowshare::is_white_space;
using Read = DosTextInput::NumberRead;

std::string as_read(const std::string& bytes) {
    std::string text;
    for (const char byte : bytes.substr(0, bytes.find('\x1a')))
        if (byte != '\r')
            text += byte;
    return text;
}

std::string as_written(const std::string& text) {
    std::string bytes;
    for (const char byte : text)
        bytes += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    return bytes;
}

// The reader's rules, one byte at a time over the text as read.
class Model {
  public:
    explicit Model(std::string text) : text_(std::move(text)) {}

    Read read_int(std::int32_t& value, std::string& invalid_token) {
        skip_white_space();
        if (at_ == text_.size())
            return Read::end;
        const std::size_t start = at_;
        bool negative = false;
        if (text_[at_] == '+' || text_[at_] == '-')
            negative = text_[at_++] == '-';
        long long magnitude = 0;
        std::size_t digits = 0;
        for (; at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; ++at_, ++digits)
            magnitude = std::min(magnitude * 10 + (text_[at_] - '0'), 1LL << 40);
        const long long limit = negative ? 1LL << 31 : (1LL << 31) - 1;
        if (digits == 0 || magnitude > limit) {
            while (at_ < text_.size() && !is_white_space(static_cast<unsigned char>(text_[at_])))
                ++at_;
            // Its first 21 bytes, as text: up to a NUL.
            invalid_token = text_.substr(start, std::min<std::size_t>(at_ - start, 21));
            invalid_token = invalid_token.substr(0, invalid_token.find('\0'));
            return Read::invalid;
        }
        value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
        return Read::value;
    }

    std::string read_token() {
        skip_white_space();
        const std::size_t start = at_;
        while (at_ < text_.size() && !is_white_space(static_cast<unsigned char>(text_[at_])))
            ++at_;
        return text_.substr(start, at_ - start);
    }

    std::string rest() const { return text_.substr(at_); }

  private:
    void skip_white_space() {
        while (at_ < text_.size() && is_white_space(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }

    std::string text_;
    std::size_t at_ = 0;
};

void compare_value(DosTextInput& input, Model& model) {
    std::int32_t value = 0;
    std::int32_t expected_value = 0;
    std::string expected_token;
    const Read read = input.read_int(value);
    const Read expected = model.read_int(expected_value, expected_token);
    if (read != expected)
        fuzz::fail("read_int gave another kind of result than the model");
    if (read == Read::value && value != expected_value)
        fuzz::fail("read_int gave another value than the model");
    if (read == Read::invalid && input.invalid_token() != expected_token)
        fuzz::fail("read_int kept another invalid token than the model", expected_token);
}

void compare_token(DosTextInput& input, Model& model) {
    constexpr std::size_t capacity = 21;
    char token[capacity + 1];
    const std::size_t length = input.read_token(token, capacity);
    const std::string expected = model.read_token();
    const std::size_t stored = std::min(length, capacity);
    if (length != expected.size() || std::memcmp(token, expected.data(), stored) != 0 ||
        token[stored] != '\0')
        fuzz::fail("read_token differs from the model", expected);
}

std::string copied_rest(DosTextInput& input) {
    std::FILE* file = std::fopen("out", "wb");
    if (file == nullptr)
        fuzz::fail("cannot create the copy");
    {
        rowshare::DosTextOutput output;
        output.start(::fileno(file));
        rowshare::copy_rest(input, output);
        if (!output.flush())
            fuzz::fail("the copy failed");
    }
    std::fclose(file);
    return fuzz::read_file("out");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const fuzz::InPrivateDirectory in_private_directory;
    const unsigned reads = data[0];
    const unsigned kinds = data[1];
    const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);
    fuzz::write_file("in", bytes);

    DosTextInput input(fuzz::input_block_size);
    if (!test::open_input_file(input, "in"))
        return 0;
    Model model(as_read(bytes));
    for (unsigned i = 0; i < reads; ++i) {
        if ((kinds >> (i % 8)) & 1)
            compare_value(input, model);
        else
            compare_token(input, model);
    }
    if (copied_rest(input) != as_written(model.rest()))
        fuzz::fail("the copy of the rest differs from the model");
    return 0;
}
