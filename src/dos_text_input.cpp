#include "dos_text_input.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace rowshare {

namespace {
constexpr unsigned char carriage_return = 13;
constexpr unsigned char ctrl_z = 26;
} // namespace

DosTextInput::DosTextInput(const std::string& path)
    : owned_(std::fopen(path.c_str(), "rb")), file_(owned_.get()) {}

DosTextInput::DosTextInput(std::FILE* borrowed) : file_(borrowed) {}

// Reads the next block, drops its CR bytes and cuts it at a Ctrl-Z.
bool DosTextInput::refill() {
    position_ = 0;
    filled_ = 0;
    while (!ended_ && filled_ == 0) {
        const std::size_t got = std::fread(buffer_.data(), 1, buffer_.size(), file_);
        if (got == 0) {
            ended_ = true;
            break;
        }
        unsigned char* const begin = buffer_.data();
        unsigned char* end = begin + got;
        if (unsigned char* stop = static_cast<unsigned char*>(std::memchr(begin, ctrl_z, got))) {
            end = stop;
            ended_ = true;
        }
        end = std::remove(begin, end, carriage_return);
        filled_ = static_cast<std::size_t>(end - begin);
    }
    return filled_ > 0;
}

std::pair<const unsigned char*, std::size_t> DosTextInput::available() {
    if (position_ == filled_)
        refill();
    return {buffer_.data() + position_, filled_ - position_};
}

std::size_t DosTextInput::read_line(char* out, std::size_t capacity) {
    std::size_t stored = 0;
    while (stored < capacity) {
        const int byte = peek();
        if (byte == end_of_input || byte == '\n')
            break;
        out[stored++] = static_cast<char>(get());
    }
    return stored;
}

std::size_t DosTextInput::read_token(char* out, std::size_t capacity) {
    while (is_white_space(peek()))
        get();
    std::size_t length = 0;
    for (int byte = peek(); byte != end_of_input && !is_white_space(byte); byte = peek()) {
        if (length < capacity)
            out[length] = static_cast<char>(byte);
        ++length;
        get();
    }
    out[std::min(length, capacity)] = '\0';
    return length;
}

void DosTextInput::take_token_rest() {
    for (int byte = peek(); byte != end_of_input && !is_white_space(byte); byte = peek())
        keep_token_byte(get());
}

DosTextInput::NumberRead DosTextInput::read_int(std::int32_t& value) {
    token_length_ = 0;
    while (is_white_space(peek()))
        get();
    if (at_end())
        return NumberRead::end;

    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        keep_token_byte(get());
    }
    // The magnitude may reach 2^31 for the most negative value.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    bool any_digit = false;
    while (peek() >= '0' && peek() <= '9') {
        const int byte = get();
        keep_token_byte(byte);
        any_digit = true;
        magnitude = std::min(magnitude * 10 + (byte - '0'), limit + 1);
    }
    const bool in_range = negative ? magnitude <= limit : magnitude < limit;
    if (!any_digit || !in_range) {
        take_token_rest();
        return NumberRead::invalid;
    }
    value = static_cast<std::int32_t>(negative ? -magnitude : magnitude);
    return NumberRead::value;
}

} // namespace rowshare
