// The report's usual number cell in a few steps, inline in its writer's
// loop: a value from 0 to 999.999... at 0 to 3 places, its digits proved by
// one multiplication and taken from two tables. Every other value, and one
// whose digits the multiplication cannot prove, goes to write_fixed_field.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "fixed_point.h"

namespace rowshare {

namespace fixed_cells {

using Characters = std::array<char, 4>;

// For each integer part from 0 to 999: its digits right-aligned in three
// characters, then the decimal point.
inline constexpr std::array<Characters, 1000> integer_parts = [] {
    std::array<Characters, 1000> parts{};
    for (int i = 0; i < 1000; ++i) {
        auto& part = parts[static_cast<std::size_t>(i)];
        part[0] = i >= 100 ? static_cast<char>('0' + i / 100) : ' ';
        part[1] = i >= 10 ? static_cast<char>('0' + i / 10 % 10) : ' ';
        part[2] = static_cast<char>('0' + i % 10);
        part[3] = '.';
    }
    return parts;
}();

// For each number from 0 to 999: its three digits, with leading zeros.
inline constexpr std::array<Characters, 1000> three_digits = [] {
    std::array<Characters, 1000> digits{};
    for (int i = 0; i < 1000; ++i) {
        auto& three = digits[static_cast<std::size_t>(i)];
        three[0] = static_cast<char>('0' + i / 100);
        three[1] = static_cast<char>('0' + i / 10 % 10);
        three[2] = static_cast<char>('0' + i % 10);
    }
    return digits;
}();

// For each integer part from 0 to 999: its digits from the first character,
// then the decimal point (a CSV field's, with no blank), and how many digits.
inline constexpr std::array<Characters, 1000> left_integer_parts = [] {
    std::array<Characters, 1000> parts{};
    for (int i = 0; i < 1000; ++i) {
        auto& part = parts[static_cast<std::size_t>(i)];
        const int digits = i >= 100 ? 3 : i >= 10 ? 2 : 1;
        for (int k = 0; k < 4; ++k)
            part[static_cast<std::size_t>(k)] =
                integer_parts[static_cast<std::size_t>(i)]
                             [static_cast<std::size_t>((k + 3 - digits) % 4)];
        part[static_cast<std::size_t>(digits)] = '.';
    }
    return parts;
}();
inline constexpr std::array<std::uint8_t, 1000> integer_digit_counts = [] {
    std::array<std::uint8_t, 1000> counts{};
    for (int i = 0; i < 1000; ++i)
        counts[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i >= 100  ? 3
                                                                        : i >= 10 ? 2
                                                                                  : 1);
    return counts;
}();

inline constexpr std::array<double, 4> decimal_units = {1.0, 10.0, 100.0, 1000.0};
inline constexpr std::array<std::uint64_t, 4> integer_units = {1, 10, 100, 1000};

// The usual value's digits from one multiplication. For 0 < v, 0 to 3
// places and a product below 10^6, the exact product P = v x 10^places is
// below 2^20 and the double product x = RN(P) is within half an ulp of it:
// below 2^20 an ulp is at most 2^-33, so |x - P| <= 2^-34. Adding and taking
// away 1.5 x 2^52 rounds x to the integer n nearest it, halves to even (in
// [2^52, 2^53) doubles are the integers; the default rounding is to nearest,
// and the tool never changes it), and the difference d = x - n is exact
// (|d| <= 1/2, a multiple of x's ulp). Where |d| < 1/2 - 2^-30, |P - n| <
// 1/2 - 2^-30 + 2^-34 < 1/2, so n is the one integer nearest P: what rounding
// P to the nearest integer gives, the digits of the exact path. A product
// within 2^-30 of a half (an exact half among them) is left to the exact
// path, which every other value takes too (zero, a negative one, 1000 or
// more, a NaN).
inline constexpr double near_a_half = 0x1p-30;
inline constexpr double integer_shift = 0x1.8p52;

// The digits of a value known to be at most 100 (a count's share of a
// total of counts that are all 0 or more), as above: zero and a product near
// a half are left to the exact path.
template <int places> inline bool quickly_scaled_share(double value, std::uint64_t& scaled) {
    static_assert(places >= 0 && places <= 3);
    if (!(value > 0.0))
        return false;
    const double product = value * decimal_units[places];
    const double nearest = (product + integer_shift) - integer_shift;
    if (std::fabs(product - nearest) >= 0.5 - near_a_half)
        return false;
    scaled = static_cast<std::uint64_t>(static_cast<std::int64_t>(nearest)); // below 2^20
    return true;
}

// The digits of any value, as above: a negative value, 1000 or more and a
// NaN are left to the exact path too.
template <int places> inline bool quickly_scaled(double value, std::uint64_t& scaled) {
    static_assert(places >= 0 && places <= 3);
    if (!(value > 0.0)) // a NaN fails too
        return false;
    const double nearest = (value * decimal_units[places] + integer_shift) - integer_shift;
    if (!(nearest < 1000.0 * decimal_units[places]))
        return false;
    return quickly_scaled_share<places>(value, scaled);
}

// The blanks before a field: the usual few as one store of sixteen (the
// caller's room allows it: max_fixed_field is far wider), more one by one.
inline char* write_blanks(char* out, int count) {
    static constexpr char sixteen[16] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                         ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    if (count <= 16) [[likely]] {
        std::memcpy(out, sixteen, sizeof sixteen);
        return out + count;
    }
    for (int i = 0; i < count; ++i)
        *out++ = ' ';
    return out;
}

// The usual field: `scaled`, below 1000 units at `places` (a constant, so
// that the divisions are multiplications), in a field of `width` at least
// wide enough for three integer digits, made from two table entries in a
// fixed number of steps. Like the blanks, the entries are stored whole and
// may reach past the field's end.
template <int places>
inline char* write_usual_field(char* out, std::uint64_t scaled, int width, int gap) {
    constexpr std::uint64_t unit = integer_units[places];
    constexpr int length = places > 0 ? 3 + 1 + places : 3;
    const std::uint64_t integer_part = scaled / unit;
    out = write_blanks(out, width - length + gap);
    std::memcpy(out, integer_parts[integer_part].data(), sizeof(Characters));
    if constexpr (places > 0) {
        const std::uint64_t decimals = scaled - integer_part * unit;
        std::memcpy(out + 4, three_digits[decimals * integer_units[3 - places]].data(),
                    sizeof(Characters));
    }
    return out + length;
}

// A report's whole number cell at 0 or 1 places (two blanks, then the
// value in places + 4 characters): for each `scaled` below 1000 units, its
// characters, one load and one store; the eighth byte, a blank, lies past the
// cell.
// A number below a million right-aligned in six places, from two table
// entries stored whole (each one byte past its three): the usual row total.
// `out` has room for eight bytes.
inline char* write_six_place_integer(char* out, std::uint64_t value) {
    const auto thousands = static_cast<std::size_t>(value / 1000);
    const auto rest = static_cast<std::size_t>(value % 1000);
    std::memcpy(out, thousands == 0 ? "    " : integer_parts[thousands].data(), 4);
    std::memcpy(out + 3, thousands == 0 ? integer_parts[rest].data() : three_digits[rest].data(),
                4);
    return out + 6;
}

using Cell = std::array<char, 8>;
template <int places>
inline constexpr auto report_cells = [] {
    static_assert(places == 0 || places == 1);
    constexpr int count = places == 0 ? 1000 : 10000;
    std::array<Cell, count> cells{};
    for (int scaled = 0; scaled < count; ++scaled) {
        const int integer_part = places == 0 ? scaled : scaled / 10;
        const char hundreds =
            integer_part >= 100 ? static_cast<char>('0' + integer_part / 100) : ' ';
        const char tens =
            integer_part >= 10 ? static_cast<char>('0' + integer_part / 10 % 10) : ' ';
        const char units = static_cast<char>('0' + integer_part % 10);
        const char decimal = static_cast<char>('0' + scaled % 10);
        cells[static_cast<std::size_t>(scaled)] =
            places == 0 ? Cell{' ', ' ', ' ', hundreds, tens, units, ' ', ' '}
                        : Cell{' ', ' ', hundreds, tens, units, '.', decimal, ' '};
    }
    return cells;
}();

// The report's usual cell: `scaled` below 1000 units at `places` (0 to 3),
// in places + 4 characters after two blanks.
template <int places> inline char* write_report_cell(char* out, std::uint64_t scaled) {
    if constexpr (places <= 1) {
        std::memcpy(out, report_cells<places>[scaled].data(), sizeof(Cell));
        return out + places + 6;
    } else {
        return write_usual_field<places>(out, scaled, places + 4, 2);
    }
}

// The same for any `scaled` and `width`: nullptr, having written nothing,
// for a field that is not the usual one.
template <int places>
inline char* write_short_field(char* out, std::uint64_t scaled, int width, int gap) {
    constexpr int length = places > 0 ? 3 + 1 + places : 3;
    if (scaled / integer_units[places] >= 1000 || width < length)
        return nullptr;
    return write_usual_field<places>(out, scaled, width, gap);
}

// The usual number written alone, with no blank (a CSV field), from the
// table of integer parts without their leading blanks: the entries are stored
// whole, past the point. Returns nullptr for `scaled` of 1000 units or more.
template <int places> inline char* write_short_number(char* out, std::uint64_t scaled) {
    constexpr std::uint64_t unit = integer_units[places];
    const std::uint64_t integer_part = scaled / unit;
    if (integer_part >= 1000)
        return nullptr;
    std::memcpy(out, left_integer_parts[integer_part].data(), sizeof(Characters));
    char* const point = out + integer_digit_counts[integer_part];
    if constexpr (places == 0) {
        return point;
    } else {
        const std::uint64_t decimals = scaled - integer_part * unit;
        std::memcpy(point + 1, three_digits[decimals * integer_units[3 - places]].data(),
                    sizeof(Characters));
        return point + 1 + places;
    }
}

} // namespace fixed_cells

// write_fixed_number(out, value, places) at `places` from 0 to 3: the usual
// value alone (a CSV field) in a fixed number of steps, any other value by
// write_fixed_number.
template <int places> inline char* write_fixed_number_cell(char* out, double value) {
    std::uint64_t scaled = 0;
    if (fixed_cells::quickly_scaled<places>(value, scaled)) [[likely]]
        if (char* const end = fixed_cells::write_short_number<places>(out, scaled))
            return end;
    return write_fixed_number(out, value, places);
}

} // namespace rowshare
