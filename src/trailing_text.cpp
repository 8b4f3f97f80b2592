#include "trailing_text.h"

namespace rowshare {

// The next block read: the one in hand is taken whole.
TrailingText::Block TrailingText::next_block() {
    DosTextInput& in = input_;
    bool dos_text = false;
    in.leave_block();
    in.filled_ = in.source_.read_copy_block(in.taken_before_, dos_text);
    in.position_ = in.filled_;
    if (in.filled_ == 0)
        return {};
    return {{reinterpret_cast<const char*>(in.source_.block()), in.filled_}, dos_text};
}

} // namespace rowshare
