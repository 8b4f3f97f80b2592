#include "fixed_point.h"

#include "fixed_cells.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace rowshare {

namespace {

using fixed_cells::write_blanks;

__extension__ typedef unsigned __int128 uint128;

// 10^0 to 10^19, every power of ten that fits 64 bits.
constexpr std::array<std::uint64_t, 20> powers_of_ten = [] {
    std::array<std::uint64_t, 20> powers{};
    std::uint64_t power = 1;
    for (auto& entry : powers) {
        entry = power;
        power *= 10;
    }
    return powers;
}();

void pad_to(std::string& out, std::size_t length, int width) {
    if (width > 0 && length < static_cast<std::size_t>(width))
        out.append(static_cast<std::size_t>(width) - length, ' ');
}

bool only_zero_digits(std::string_view digits) {
    return std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0' || c == '.'; });
}

// Room for any double in fixed point: 309 integer digits, the sign, the point
// and the decimals.
using FixedText = std::array<char, 330>;

// The general way, for values the integer way below does not cover.
std::string_view format_with_library(double value, int places, FixedText& text) {
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                      std::chars_format::fixed, places);
    std::string_view printed(text.data(), static_cast<std::size_t>(result.ptr - text.data()));
    if (printed.starts_with('-') && only_zero_digits(printed.substr(1)))
        printed.remove_prefix(1);
    return printed;
}

// 1 when a quotient with this remainder rounds up: above half a unit, or at an
// exact half with an odd quotient. Made without a branch: whether a remainder
// lies above half is anyone's guess, and a wrong guess costs more than the sum.
template <typename Unsigned>
Unsigned rounds_up(Unsigned remainder, Unsigned half, Unsigned quotient) {
    return (static_cast<Unsigned>(remainder > half) |
            (static_cast<Unsigned>(remainder == half) & quotient)) &
           1;
}

// |value| x 10^places rounded to an integer, exact halves to even. The double
// is m x 2^e, so this is m x 10^places shifted right by -e with rounding: 128
// bits hold m x 10^places (below 2^80) exactly. False when the result does not
// fit 64 bits.
// Inlined into each of its two callers, the hot path of every number cell.
[[gnu::always_inline]] inline bool scaled_and_rounded(double value, int places,
                                                      std::uint64_t& scaled) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand =
        biased_exponent == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    const int exponent = (biased_exponent == 0 ? 1 : biased_exponent) - 1075;

    // The usual case, a percentage at up to 3 places: the product fits 64 bits
    // (2^53 x 10^3 < 2^63) and so does the shift.
    if (places <= 3 && exponent < 0 && exponent > -64) {
        const std::uint64_t narrow = significand * powers_of_ten[static_cast<std::size_t>(places)];
        const int shift = -exponent;
        const std::uint64_t quotient = narrow >> shift;
        const std::uint64_t remainder = narrow & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        scaled = quotient + rounds_up(remainder, half, quotient);
        return true;
    }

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
        result = quotient + rounds_up(remainder, half, quotient);
    }
    if (result > ~std::uint64_t{0})
        return false;
    scaled = static_cast<std::uint64_t>(result);
    return true;
}

int digit_count(std::uint64_t value) {
    // The number of bits times log10(2) (about 1233 / 4096) is the number of
    // digits or one less. Setting the last bit changes no digit count and
    // counts 0 as one digit.
    const std::uint64_t nonzero = value | 1;
    const int estimate = (static_cast<int>(std::bit_width(nonzero)) * 1233) >> 12;
    return estimate + (nonzero >= powers_of_ten[static_cast<std::size_t>(estimate)] ? 1 : 0);
}

// "00" to "99", for writing two digits at a time.
constexpr std::array<char, 200> digit_pairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
        pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

// Writes the `count` last digits of `value` so that they end at `end`; returns
// where they begin and leaves the digits not written in `value`.
char* write_digits_back(char* end, std::uint64_t& value, int count) {
    for (; count >= 2; count -= 2, value /= 100) {
        end -= 2;
        std::memcpy(end, &digit_pairs[static_cast<std::size_t>(2 * (value % 100))], 2);
    }
    if (count == 1) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return end;
}

// The field as write_fixed_field makes it, with the digits from the library.
// Seldom needed, and kept out of line so that the usual way stays small.
[[gnu::noinline]] char* write_library_field(char* out, double value, int places, int width,
                                            int gap) {
    FixedText text;
    const std::string_view printed = format_with_library(value, places, text);
    out = write_blanks(out, std::max(width - static_cast<int>(printed.size()), 0) + gap);
    std::memcpy(out, printed.data(), printed.size());
    return out + printed.size();
}

// fixed_cells::quickly_scaled at `places` known only at run time.
bool quickly_scaled(double value, int places, std::uint64_t& scaled) {
    switch (places) {
    case 0:
        return fixed_cells::quickly_scaled<0>(value, scaled);
    case 1:
        return fixed_cells::quickly_scaled<1>(value, scaled);
    case 2:
        return fixed_cells::quickly_scaled<2>(value, scaled);
    case 3:
        return fixed_cells::quickly_scaled<3>(value, scaled);
    default:
        return false;
    }
}

char* write_short_number(char* out, std::uint64_t scaled, int places) {
    switch (places) {
    case 0:
        return fixed_cells::write_short_number<0>(out, scaled);
    case 1:
        return fixed_cells::write_short_number<1>(out, scaled);
    case 2:
        return fixed_cells::write_short_number<2>(out, scaled);
    case 3:
        return fixed_cells::write_short_number<3>(out, scaled);
    default:
        return nullptr;
    }
}

char* write_short_field(char* out, std::uint64_t scaled, int places, int width, int gap) {
    switch (places) {
    case 0:
        return fixed_cells::write_short_field<0>(out, scaled, width, gap);
    case 1:
        return fixed_cells::write_short_field<1>(out, scaled, width, gap);
    case 2:
        return fixed_cells::write_short_field<2>(out, scaled, width, gap);
    case 3:
        return fixed_cells::write_short_field<3>(out, scaled, width, gap);
    default:
        return nullptr;
    }
}

} // namespace

char* write_fixed_field(char* out, double value, int places, int width, int gap) {
    std::uint64_t scaled = 0;
    if (quickly_scaled(value, places, scaled)) [[likely]]
        if (char* const end = write_short_field(out, scaled, places, width, gap))
            return end;
    return write_fixed_field_exactly(out, value, places, width, gap);
}

char* write_fixed_field_exactly(char* out, double value, int places, int width, int gap) {
    std::uint64_t scaled = 0;
    if (!std::isfinite(value) || !scaled_and_rounded(value, places, scaled))
        return write_library_field(out, value, places, width, gap);
    const bool minus = std::signbit(value) && scaled != 0;
    if (!minus)
        if (char* const end = write_short_field(out, scaled, places, width, gap))
            return end;
    const int integer_digits = std::max(digit_count(scaled) - places, 1);
    const int length = (minus ? 1 : 0) + integer_digits + (places > 0 ? places + 1 : 0);
    out = write_blanks(out, std::max(width - length, 0) + gap);

    // The digits from the last one back: the decimals, the point, then the
    // integer digits (at least one).
    char* const end = out + length;
    char* p = write_digits_back(end, scaled, places);
    if (places > 0)
        *--p = '.';
    p = write_digits_back(p, scaled, integer_digits);
    if (minus)
        *--p = '-';
    return end;
}

char* write_fixed_number(char* out, double value, int places) {
    std::uint64_t scaled = 0;
    if (quickly_scaled(value, places, scaled) ||
        (std::isfinite(value) && !std::signbit(value) && scaled_and_rounded(value, places, scaled)))
        if (char* const end = write_short_number(out, scaled, places))
            return end;
    return write_fixed_field_exactly(out, value, places, 0, 0);
}

void append_integer(std::string& out, std::int64_t value, int width) {
    std::array<char, 24> text;
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    append_right(out,
                 std::string_view(text.data(), static_cast<std::size_t>(result.ptr - text.data())),
                 width);
}

char* write_integer_field(char* out, std::int64_t value, int width) {
    if (width == 6 && value >= 0 && value < 1'000'000)
        return fixed_cells::write_six_place_integer(out, static_cast<std::uint64_t>(value));
    const bool minus = value < 0;
    std::uint64_t magnitude =
        minus ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const int length = digit_count(magnitude) + (minus ? 1 : 0);
    out = write_blanks(out, std::max(width - length, 0));
    char* const end = out + length;
    char* const p = write_digits_back(end, magnitude, length - (minus ? 1 : 0));
    if (minus)
        p[-1] = '-';
    return end;
}

void append_right(std::string& out, std::string_view text, int width) {
    pad_to(out, text.size(), width);
    out.append(text);
}

} // namespace rowshare
