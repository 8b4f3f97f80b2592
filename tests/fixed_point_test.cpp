#include <gtest/gtest.h>

#include <limits>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "case_names.h"
#include "fixed_cells.h"
#include "fixed_point.h"
#include "fixed_text.h"
#include "percentage_report.h"
#include "quick_cells_check.h"
#include "support.h"

namespace {

using test::fixed;

// A literal becomes the nearest double first, and `text` is the rounding of that double, not of
// the decimal as typed.
struct FixedCase {
    double value;
    int places;
    const char* text;
};

// The stream keeps its default six significant digits, so close values can print alike: -0.5 and
// -0.5000001 both give "-0.5 at 0".
void PrintTo(const FixedCase& c, std::ostream* os) {
    *os << c.value << " at " << c.places;
}

class FixedPoint : public testing::TestWithParam<FixedCase> {};

TEST_P(FixedPoint, IsCorrectlyRoundedFromTheExactBinaryValue) {
    EXPECT_EQ(fixed(GetParam().value, GetParam().places), GetParam().text);
    EXPECT_EQ(test::fixed_number(GetParam().value, GetParam().places), GetParam().text);
}

// 6.25 is exact in binary, so at one place it is a true tie between 6.2 and 6.3 and goes to the
// even 6.2. 1.005 is stored slightly below its decimal and gives 1.00, while 0.005 is stored
// slightly above and gives 0.01. The last two values are 100 times INT32_MAX and 100 divided by
// it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FixedPoint,
    testing::Values(
        // exact halves go to the even digit
        FixedCase{12.5, 0, "12"}, FixedCase{13.5, 0, "14"}, FixedCase{0.5, 0, "0"},
        FixedCase{2.5, 0, "2"}, FixedCase{6.25, 1, "6.2"}, FixedCase{18.75, 1, "18.8"},
        FixedCase{0.125, 2, "0.12"}, FixedCase{0.375, 2, "0.38"}, FixedCase{-12.5, 0, "-12"},
        FixedCase{-18.75, 1, "-18.8"},
        // decimal "halves" are not exact in binary: their true value decides
        FixedCase{0.005, 2, "0.01"}, FixedCase{0.015, 2, "0.01"}, FixedCase{1.005, 2, "1.00"},
        // no minus sign when every printed digit is 0
        FixedCase{-0.04, 1, "0.0"}, FixedCase{-0.06, 1, "-0.1"}, FixedCase{-0.0, 2, "0.00"},
        FixedCase{-0.4, 0, "0"}, FixedCase{-0.5, 0, "0"}, FixedCase{-0.5000001, 0, "-1"},
        FixedCase{-1e-9, 8, "0.00000000"}, FixedCase{-6e-9, 8, "-0.00000001"},
        // every number of places
        FixedCase{100.0 / 3, 0, "33"}, FixedCase{100.0 / 3, 1, "33.3"},
        FixedCase{100.0 / 3, 2, "33.33"}, FixedCase{100.0 / 3, 3, "33.333"},
        FixedCase{100.0 / 3, 4, "33.3333"}, FixedCase{100.0 / 3, 5, "33.33333"},
        FixedCase{100.0 / 3, 6, "33.333333"}, FixedCase{100.0 / 3, 7, "33.3333333"},
        FixedCase{100.0 / 3, 8, "33.33333333"}, FixedCase{200.0 / 3, 0, "67"},
        FixedCase{200.0 / 3, 1, "66.7"}, FixedCase{200.0 / 3, 2, "66.67"},
        FixedCase{200.0 / 3, 3, "66.667"}, FixedCase{200.0 / 3, 4, "66.6667"},
        FixedCase{200.0 / 3, 5, "66.66667"}, FixedCase{200.0 / 3, 6, "66.666667"},
        FixedCase{200.0 / 3, 7, "66.6666667"}, FixedCase{200.0 / 3, 8, "66.66666667"},
        FixedCase{100.0, 8, "100.00000000"}, FixedCase{99.999, 2, "100.00"},
        FixedCase{214748364700.0, 1, "214748364700.0"},
        FixedCase{4.656612875245797e-8, 8, "0.00000005"}),
    test::NamedAfterPrint());

// The width is a minimum, applied to the text after rounding: 999.94 fills five characters as
// 999.9, but 999.96 rounds up to 1000.0 and takes six. A dropped minus sign leaves its place to a
// blank, as -0.04 shows.
TEST(FixedPoint, IsRightAlignedAndNeverCut) {
    EXPECT_EQ(fixed(75.0, 1, 5), " 75.0");
    EXPECT_EQ(fixed(5.25, 2, 4), "5.25");
    EXPECT_EQ(fixed(5.25, 2, 3), "5.25");
    EXPECT_EQ(fixed(999.94, 1, 5), "999.9");
    EXPECT_EQ(fixed(999.96, 1, 5), "1000.0");
    EXPECT_EQ(fixed(7.0, 0, 3), "  7");
    EXPECT_EQ(fixed(7.0, 0, 20), std::string(19, ' ') + "7");
    EXPECT_EQ(fixed(-0.04, 1, 5), "  0.0");
    EXPECT_EQ(fixed(12345.25, 1, 5), "12345.2");
    // Three appends to one string: "0" padded to 5, "-12" padded to 6, then seven digits that
    // overrun their width of 6 and so follow without a blank.
    std::string out;
    rowshare::append_integer(out, 0, 5);
    rowshare::append_integer(out, -12, 6);
    rowshare::append_integer(out, 1234567, 6);
    EXPECT_EQ(out, "    0   -121234567");
}

// A row total made in place is the field append_integer makes.
TEST(FixedPoint, AnIntegerFieldMadeInPlaceIsTheOneAppended) {
    for (const std::int64_t value :
         {std::int64_t{0}, std::int64_t{7}, std::int64_t{-7}, std::int64_t{999}, std::int64_t{1000},
          std::int64_t{1001}, std::int64_t{99999}, std::int64_t{999999}, std::int64_t{1000000},
          std::int64_t{100000}, std::int64_t{-100000}, std::int64_t{1234567},
          std::int64_t{10'000'000'000}, std::numeric_limits<std::int64_t>::max(),
          std::numeric_limits<std::int64_t>::min()})
        for (const int width : {0, 1, 6, 25}) {
            std::string appended;
            rowshare::append_integer(appended, value, width);
            std::string made(40, '#');
            const char* const end = rowshare::write_integer_field(made.data(), value, width);
            made.resize(static_cast<std::size_t>(end - made.data()));
            EXPECT_EQ(made, appended) << value << " in " << width;
        }
}

} // namespace

namespace {

// Values of every kind the report meets and more: percentages of random
// counts, random doubles across many magnitudes, exact binary fractions (which
// hold the exact decimal halves) and their neighbours.
std::vector<double> sample_values(std::mt19937_64& random, std::size_t per_kind) {
    // Each round adds seven values and the table loop adds 12,000, so 600 rounds give 16,200.
    std::vector<double> values;
    std::uniform_int_distribution<std::int32_t> any_count(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int32_t> small_count(-5000, 5000);
    std::uniform_real_distribution<double> exponent(-40.0, 40.0);
    std::uniform_int_distribution<std::int64_t> numerator(-(std::int64_t{1} << 40),
                                                          std::int64_t{1} << 40);
    std::uniform_int_distribution<int> binary_places(0, 30);
    for (std::size_t i = 0; i < per_kind; ++i) {
        values.push_back(rowshare::percentage(small_count(random), small_count(random)));
        values.push_back(rowshare::percentage(any_count(random), any_count(random)));
        values.push_back(rowshare::percentage(small_count(random), any_count(random)));
        // Drawing the exponent evenly spreads the values over magnitudes from 2^-40 to 2^40; a
        // plain uniform draw would leave almost no small ones.
        values.push_back(std::pow(2.0, exponent(random)) * (random() % 2 ? 1 : -1));
        // The numerator fits in a double's 53 bits, so the quotient is exact. An odd numerator
        // over 2^(p+1) is an exact half at p places: 25/4 = 6.25 at one place.
        const double fraction =
            std::ldexp(static_cast<double>(numerator(random)), -binary_places(random));
        values.push_back(fraction);
        // One step to either side of a tie is no longer a tie, so these two must round by their
        // true side and not to the even digit.
        values.push_back(std::nextafter(fraction, 1e300));
        values.push_back(std::nextafter(fraction, -1e300));
    }
    // Every entry of the tables the usual fields are made from: each number
    // of thousandths after a few integer parts, and its neighbours.
    for (const double integer : {0.0, 7.0, 99.0, 999.0})
        for (int thousandths = 0; thousandths < 1000; ++thousandths) {
            const double value = integer + thousandths / 1000.0;
            values.push_back(value);
            values.push_back(std::nextafter(value, 1e300));
            values.push_back(std::nextafter(value, -1e300));
        }
    return values;
}

// A few thousand values here; fuzz/fixed_point_target.cpp tries any others.
TEST(FixedPoint, AgreesWithTheLibraryConversionAtEveryPlace) {
    std::mt19937_64 random(20261222);
    const std::vector<double> values = sample_values(random, 600);
    for (int places = 0; places <= 8; ++places) {
        std::size_t mismatches = 0;
        for (const double value : values) {
            const std::string library = test::library_fixed(value, places);
            const std::string bare = fixed(value, places);
            const std::string cell = fixed(value, places, places + 4, 2);
            const std::string number = test::fixed_number(value, places);
            const std::string expected_cell = "  " + test::right_aligned(library, places + 4);
            if ((bare != library || cell != expected_cell || number != library) &&
                ++mismatches <= 5)
                ADD_FAILURE() << std::hexfloat << value << " at " << places << ": \"" << bare
                              << "\", cell \"" << cell << "\" and CSV field \"" << number
                              << "\" but the library gives \"" << library << "\"";
        }
    }
}

} // namespace

// Every count of every total up to 1000 at the places the quick way serves,
// every total up to 100 at every place; then totals up to 40 of either sign
// with counts from -2000 to 12000 (1000% and more, negative shares).
// bench/quick_cells_sweep.cpp sweeps every pair the same way: 0 <= c <= t <=
// 2000, and every t from -2000 to 2000 with c from -2000 to 12000, at every
// place from 0 to 8.
TEST(QuickCells, AgreeWithTheExactPathForEveryShareOfSmallTotals) {
    std::size_t failures = 0;
    const auto check = [&failures](std::int64_t c, std::int64_t t, int places) {
        if (const std::string fault = rowshare::quick_cell_fault(c, t, places);
            !fault.empty() && ++failures <= 5)
            ADD_FAILURE() << fault;
    };
    for (std::int64_t t = 1; t <= 1000; ++t)
        for (std::int64_t c = 0; c <= t; ++c)
            for (int places = 0; places <= (t <= 100 ? 8 : 3); ++places)
                check(c, t, places);
    for (std::int64_t t = -40; t <= 40; ++t)
        for (std::int64_t c = -2000; c <= 12000; ++c)
            for (int places = 0; places <= 3; ++places)
                check(c, t, places);
    EXPECT_EQ(failures, 0u);
}

// Counts and totals across the 32-bit range, and shares that fall near a
// half at the last place, where the quick way must leave the digits to the
// exact path.
TEST(QuickCells, AgreeWithTheExactPathAcrossTheRangeAndNearHalves) {
    std::mt19937_64 random(20261231);
    std::uniform_int_distribution<std::int64_t> any(INT32_MIN, INT32_MAX);
    std::uniform_int_distribution<std::int64_t> positive(1, INT32_MAX);
    std::uniform_int_distribution<int> places_of(0, 3);
    std::size_t failures = 0;
    const auto check = [&failures](std::int64_t c, std::int64_t t, int places) {
        if (const std::string fault = rowshare::quick_cell_fault(c, t, places);
            !fault.empty() && ++failures <= 5)
            ADD_FAILURE() << fault;
    };
    for (int i = 0; i < 200'000; ++i) {
        const std::int64_t t = positive(random);
        check(any(random), any(random), places_of(random));
        check(std::uniform_int_distribution<std::int64_t>(0, t)(random), t, places_of(random));
        // A share of about k + 1/2 units of the last place: the counts
        // around the one that gives it.
        const int places = places_of(random);
        const double unit = 100.0 / std::pow(10.0, places);
        const double k = std::floor(std::uniform_real_distribution<double>(0, 1000 / unit)(random));
        const auto near =
            static_cast<std::int64_t>((k + 0.5) * unit * static_cast<double>(t) / 100);
        for (std::int64_t c = near - 2; c <= near + 2; ++c)
            if (c >= 0 && c <= t)
                check(c, t, places);
    }
    EXPECT_EQ(failures, 0u);
}
