/*
 * Copies the recorded tokens, turns byte offsets into line and column places, and marks each token
 * whose place is a glued start.
 */
#include "body_tokens.h"

#include <algorithm>
#include <cstdint>

namespace rowshare {

std::vector<BodyToken> tokens_read(const MatrixPlaces& places) {
    std::vector<BodyToken> tokens = places.tokens;
    for (BodyToken& token : tokens)
        if (token.kind == BodyToken::Kind::number)
            token.at = places.position_of(token.offset);
    std::vector<TextPosition> glued;
    for (const std::uint64_t start : places.marks.glued_starts)
        glued.push_back(places.position_of(start));
    // Orders by line, then column; the binary search below relies on the glued starts standing in
    // this order.
    auto before = [](TextPosition a, TextPosition b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    };
    for (BodyToken& token : tokens)
        token.starts_glued = std::binary_search(glued.begin(), glued.end(), token.at, before);
    return tokens;
}

} // namespace rowshare
