#include "fixed_point.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace rowshare {

namespace {

__extension__ typedef unsigned __int128 uint128;

constexpr std::array<std::uint64_t, 9> powers_of_ten = {
    1, 10, 100, 1'000, 10'000, 100'000, 1'000'000, 10'000'000, 100'000'000};

// Room for any double in fixed point: 309 integer digits, the sign, the point
// and the decimals.
using FixedText = std::array<char, 330 + 16>;

void pad_to(std::string& out, std::size_t length, int width) {
    if (width > 0 && length < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - length, ' ');
}

bool only_zero_digits(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
}

// The general way, for values the integer way below does not cover.
std::string_view format_with_library(double value, int places, FixedText& text) {
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, places);
    std::string_view printed(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
    if (printed.starts_with('-') && only_zero_digits(printed.substr(1)))
        printed.remove_prefix(1);
    return printed;
}

// |value| x 10^places rounded to an integer, exact halves to even. The double
// is m x 2^e, so this is m x 10^places shifted right by -e with rounding: 128
// bits hold m x 10^places (below 2^80) exactly. False when the result does not
// fit 64 bits.
bool scaled_and_rounded(double value, int places, std::uint64_t& scaled) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand =
        biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;

    const uint128 product = uint128{significand} * powers_of_ten[static_cast<std::size_t>(places)];
    uint128 result;
    if (exponent >= 0) {
        if (exponent > 40)
            return false;
        result = product << exponent;
    } else if (-exponent >= 100) {
        result = 0; // far below half a unit of the last place
    } else {
        const int shift = -exponent;
        const uint128 quotient = product >> shift;
        const uint128 remainder = product - (quotient << shift);
        const uint128 half = uint128{1} << (shift - 1);
        result =
            quotient + ((remainder > half || (remainder == half && (quotient & 1) != 0)) ? 1 : 0);
    }
    if (result > ~std::uint64_t{0})
        return false;
    scaled = static_cast<std::uint64_t>(result);
    return true;
}

std::string_view format_fixed(double value, int places, FixedText& text) {
    std::uint64_t scaled = 0;
    if (!std::isfinite(value) || !scaled_and_rounded(value, places, scaled))
        return format_with_library(value, places, text);

    // The digits, padded with zeros to at least one before the point.
    std::array<char, 24> digits;
    const std::size_t wanted = static_cast<std::size_t>(places) + 1;
    std::size_t count = static_cast<std::size_t>(
        std::to_chars(digits.data(), digits.data() + digits.size(), scaled).ptr - digits.data());
    if (count < wanted) {
        std::memmove(digits.data() + (wanted - count), digits.data(), count);
        std::memset(digits.data(), '0', wanted - count);
        count = wanted;
    }
    char* out = text.data();
    if (std::signbit(value) && scaled != 0)
        *out++ = '-';
    const std::size_t integer_digits = count - static_cast<std::size_t>(places);
    std::memcpy(out, digits.data(), integer_digits);
    out += integer_digits;
    if (places > 0) {
        *out++ = '.';
        std::memcpy(out, digits.data() + integer_digits, static_cast<std::size_t>(places));
        out += places;
    }
    return {text.data(), static_cast<std::size_t>(out - text.data())};
}

} // namespace

void append_fixed(std::string& out, double value, int places, int width) {
    FixedText text;
    append_right(out, format_fixed(value, places, text), width);
}

std::string library_fixed(double value, int places) {
    FixedText text;
    return std::string(format_with_library(value, places, text));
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
