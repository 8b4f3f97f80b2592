// The tokens of a matrix file's body as the reading recorded them, with
// their places: what the hints and the check of a mended copy look at.
#pragma once

#include <vector>

#include "explanation.h"

namespace rowshare {

// Every token of the body read, in order, each number with its place and
// each token with whether it is glued to the number before it.
std::vector<BodyToken> tokens_read(const MatrixPlaces& places);

} // namespace rowshare
