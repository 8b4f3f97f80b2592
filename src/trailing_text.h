// The text after a matrix file's grand total, a block at a time, for the
// percentage file that copies it (or --check, which reads it to its end).
#pragma once

#include <string_view>

#include "dos_text_input.h"

namespace rowshare {

class TrailingText {
  public:
    // The rest of `input`, from the first byte it has not taken; from then
    // on only this reads it.
    explicit TrailingText(DosTextInput& input) : input_(input) {}

    // First the bytes of the block in hand not yet taken, then each further
    // block; empty at the end. A block in which every CR stands right before
    // a line feed and every line feed right after a CR, with no Ctrl-Z,
    // comes as it stands in the file (`dos_text` set): reading it would drop
    // its CRs and writing it would put them back. Any other block comes as
    // reading defines it.
    struct Block {
        std::string_view text;
        bool dos_text = false;
    };
    // Reads the rest to its end and sets it aside (a read that fails is
    // remembered by the input, as any).
    void skip() {
        while (!next().text.empty()) {
        }
    }

    Block next() {
        DosTextInput& in = input_;
        if (in.position_ == in.filled_)
            return next_block();
        const Block rest{{reinterpret_cast<const char*>(in.source_.block() + in.position_),
                          in.filled_ - in.position_}};
        in.position_ = in.filled_;
        return rest;
    }

  private:
    Block next_block();

    DosTextInput& input_;
};

} // namespace rowshare
