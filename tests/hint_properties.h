// Properties of the hints --explain gives, each over a random valid
// matrix with one fault planted, chosen by a seed: shared by the property
// test and a fuzz target. Each returns "" where the property holds, or else
// what broke it, with the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace check {

// One number (a count, a row total, a column total or the grand total)
// changed by D != 0: the hint names exactly that number, with its written
// and its original value, and no other hint is given; making the change it
// names makes the totals agree.
std::string fault_in_mistyped_number_hint(std::uint64_t seed, std::size_t block_size);

// One value removed from, or one added to, a data row: the hint names that
// row's line, and no other hint is given.
std::string fault_in_row_per_line_hint(std::uint64_t seed, std::size_t block_size);

// A data row split over two lines (the format allows it) and one value made
// a word, row names drawn among words and numbers alike: the reading fails at
// that word, and no hint names a row's line, unless that word begins the
// continuation line (where a well-formed file holds a row's name too).
std::string fault_in_split_row_hint(std::uint64_t seed, std::size_t block_size);

// One word more on the column name line (a heading over the row names, or a
// name split in two at a blank): the one hint names the column name line,
// and no other hint is given.
std::string fault_in_column_name_hint(std::uint64_t seed, std::size_t block_size);

// One data row's name of two words, split at a blank: the one hint names
// that row's line and its two words, and no other hint is given.
std::string fault_in_row_name_hint(std::uint64_t seed, std::size_t block_size);

} // namespace check
