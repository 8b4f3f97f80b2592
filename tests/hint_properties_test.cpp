// The hints' properties over 10,000 seeded cases each: a random valid
// matrix, from 1 by 1 to 310 by 30, with counts across the 32-bit range and
// one fault planted.
#include <gtest/gtest.h>

#include <cstdint>

#include "hint_properties.h"

namespace {

// Every seventh case is read in small blocks, so that the edges of blocks
// fall inside numbers and words.
std::size_t block_for(std::uint64_t seed) {
    return seed % 7 == 0 ? 1 + seed % 29 : 128 * 1024;
}

constexpr std::uint64_t cases = 10000;

TEST(HintProperties, AMistypedNumberIsNamedWithItsOriginalValue) {
    for (std::uint64_t seed = 1; seed <= cases; ++seed) {
        const std::string fault = check::fault_in_mistyped_number_hint(seed, block_for(seed));
        ASSERT_EQ(fault, "") << "seed " << seed;
    }
}

TEST(HintProperties, ARowWithAValueTooFewOrTooManyIsNamed) {
    for (std::uint64_t seed = 1; seed <= cases; ++seed) {
        const std::string fault = check::fault_in_row_per_line_hint(seed, block_for(seed));
        ASSERT_EQ(fault, "") << "seed " << seed;
    }
}

TEST(HintProperties, AWordMoreOnTheColumnNameLineIsNamed) {
    for (std::uint64_t seed = 1; seed <= cases; ++seed) {
        const std::string fault = check::fault_in_column_name_hint(seed, block_for(seed));
        ASSERT_EQ(fault, "") << "seed " << seed;
    }
}

TEST(HintProperties, ARowNameOfTwoWordsIsNamed) {
    for (std::uint64_t seed = 1; seed <= cases; ++seed) {
        const std::string fault = check::fault_in_row_name_hint(seed, block_for(seed));
        ASSERT_EQ(fault, "") << "seed " << seed;
    }
}

TEST(HintProperties, ARowSplitOverTwoLinesIsNotNamedForAWordElsewhere) {
    for (std::uint64_t seed = 1; seed <= cases; ++seed) {
        const std::string fault = check::fault_in_split_row_hint(seed, block_for(seed));
        ASSERT_EQ(fault, "") << "seed " << seed;
    }
}

} // namespace
