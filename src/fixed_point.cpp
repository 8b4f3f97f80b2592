#include "fixed_point.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace rowshare {

namespace {

void pad_to(std::string& out, std::size_t length, int width) {
    if (width > 0 && length < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - length, ' ');
}

bool only_zero_digits(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
}

} // namespace

void append_fixed(std::string& out, double value, int places, int width) {
    // Room for any double in fixed point: 309 integer digits, the sign, the
    // point and the decimals.
    std::array<char, 330 + 16> text;
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, places);
    std::string_view printed(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
    if (printed.starts_with('-') && only_zero_digits(printed.substr(1)))
        printed.remove_prefix(1);
    append_right(out, printed, width);
}

void append_integer(std::string& out, std::int64_t value, int width) {
    std::array<char, 24> text;
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    append_right(out,
                 std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())),
                 width);
}

void append_right(std::string& out, std::string_view text, int width) {
    pad_to(out, text.size(), width);
    out.append(text);
}

void append_left(std::string& out, std::string_view text, int width) {
    out.append(text);
    pad_to(out, text.size(), width);
}

} // namespace rowshare
