#include "dos_text_source.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace rowshare {

namespace {
constexpr unsigned char carriage_return = 13;
constexpr unsigned char ctrl_z = 26;
unsigned char* first_of(unsigned char byte, unsigned char* begin, unsigned char* end) {
    void* found = std::memchr(begin, byte, static_cast<std::size_t>(end - begin));
    return found ? static_cast<unsigned char*>(found) : end;
}

// Moves every byte but CR forward over the CRs, the first of which stands
// at `first_cr` (`end` where there is none); returns the new end.
unsigned char* drop_carriage_returns(unsigned char* first_cr, unsigned char* end) {
    auto next_cr = [end](unsigned char* from) { return first_of(carriage_return, from, end); };
    unsigned char* kept = first_cr;
    for (unsigned char* read = kept; read < end;) {
        ++read; // over the CR
        unsigned char* const stop = next_cr(read);
        std::memmove(kept, read, static_cast<std::size_t>(stop - read));
        kept += stop - read;
        read = stop;
    }
    return kept;
}

// Whether the byte pair at `pair` breaks the rule below: a CR not followed by a
// line feed, a line feed not following a CR, or a Ctrl-Z.
inline unsigned char breaks_dos_line_ends(const unsigned char* pair) {
    return static_cast<unsigned char>((pair[0] == carriage_return) != (pair[1] == '\n')) |
           static_cast<unsigned char>(pair[0] == ctrl_z);
}

// True when the block holds no Ctrl-Z, every CR in it stands right before a
// line feed and every line feed right after a CR. The byte after the block must
// be readable and not a line feed. The inner loop has a fixed length and no
// early exit, so that the compiler can test many bytes at a time.
bool holds_dos_line_ends_only(const unsigned char* block, std::size_t size) {
    if (size == 0 || block[0] == '\n') // a CR before it ended the previous block
        return false;
    constexpr std::size_t stretch = 64;
    unsigned char broken = 0;
    std::size_t i = 0;
    for (; i + stretch <= size; i += stretch)
        for (std::size_t k = 0; k < stretch; ++k)
            broken |= breaks_dos_line_ends(block + i + k);
    for (; i < size; ++i)
        broken |= breaks_dos_line_ends(block + i);
    return broken == 0;
}

} // namespace

// The block, the NUL after it and the padding after that.
std::size_t DosTextSource::buffer_size(std::size_t block_size) {
    return std::max(block_size, start_bytes) + 1 + padding;
}

DosTextSource::DosTextSource(std::size_t block_size)
    : buffer_(static_cast<unsigned char*>(
          ::operator new[](buffer_size(block_size), std::align_val_t{block_alignment}))),
      block_size_(block_size) {
    // Every byte set once: bytes past a block's end are read, never used.
    std::memset(buffer_.get(), 0, buffer_size(block_size));
}

void DosTextSource::open(Descriptor file, bool regular_file, std::uint64_t size_when_opened) {
    close();
    file_ = std::move(file);
    regular_file_ = regular_file;
    size_when_opened_ = regular_file ? size_when_opened : unknown_size;
}

std::size_t DosTextSource::open_text(std::string_view text) {
    close();
    const std::size_t size = std::min(text.size(), block_size_);
    std::memcpy(buffer_.get(), text.data(), size);
    buffer_[size] = '\0';
    first_block_read_ = true; // nothing to drop at its start
    ended_ = true;            // nothing more to read
    return size;
}

void DosTextSource::close() {
    file_.reset();
    regular_file_ = true;
    size_when_opened_ = unknown_size;
    keeping_bytes_ = false;
    kept_to_the_end_ = false;
    kept_bytes_.clear();
    kept_short_ = false;
    replaying_ = false;
    replay_ = {};
    replay_at_ = replay_until_ = 0;
    start_reading();
}

bool DosTextSource::read_again_from_start() {
    const bool source_ended = ended_ && !ended_at_ctrl_z_;
    std::int64_t read_so_far = 0;
    if (kept_short_ && (!regular_file_ || (read_so_far = file_offset(file_.get())) < 0))
        return false;
    start_reading();
    replaying_ = true;
    replay_ = kept_short_ ? std::string_view() : std::string_view(kept_bytes_);
    replay_at_ = 0;
    replay_until_ = kept_short_ ? static_cast<std::uint64_t>(read_so_far) : 0;
    replay_source_ended_ = source_ended;
    return true;
}

// Everything of the reading but the file, and the bytes kept of it.
void DosTextSource::start_reading() {
    bytes_read_ = 0;
    read_to_its_size_ = false;
    reading_on_failed_ = false;
    ended_ = false;
    ended_at_ctrl_z_ = false;
    began_as_utf16_ = false;
    first_cr_at_ = not_met;
    first_block_read_ = false;
    reading_on_ = false;
    read_error_ = 0;
    buffer_[0] = '\0'; // the end mark of the empty buffer
}

std::size_t DosTextSource::read_text_block(std::uint64_t text_before) {
    buffer_[0] = '\0';
    for (;;) {
        const std::size_t got = read_raw_block();
        if (got == 0)
            return 0;
        // A block of CRs alone holds no text: the next one is read.
        if (const std::size_t text = take_in_raw_block(got, text_before); text > 0)
            return text;
    }
}

std::size_t DosTextSource::read_copy_block(std::uint64_t text_before, bool& as_it_stands) {
    for (;;) {
        const std::size_t got = read_raw_block();
        if (got == 0)
            return 0;
        as_it_stands = holds_dos_line_ends_only(buffer_.get(), got);
        if (as_it_stands)
            return got;
        if (const std::size_t text = take_in_raw_block(got, text_before); text > 0)
            return text;
    }
}

// Reads the next block as it stands in the file into the buffer after the
// `kept` bytes there, followed by a NUL; 0 at the end of the input, which a
// failed read also marks (and read_error() tells). A block may be short (a
// pipe hands over what it holds): only a read that meets the end ends it, or
// of a regular file of known size one that comes short once that size is
// read (note_bytes_read), so a file that grows while it is read is read to
// the end it had at its last read.
std::size_t DosTextSource::read_raw_block(std::size_t kept) {
    if (!first_block_read_)
        return read_first_raw_block();
    unsigned char* const at = buffer_.get() + kept;
    // Only the file's first block is read in parts, into a buffer of at
    // least start_bytes.
    const std::size_t room = kept == 0 ? block_size_ : std::max(block_size_, start_bytes) - kept;
    const bool may_read = !ended_ && !read_to_its_size_ && (regular_file_ || !reading_on_);
    const long got = may_read ? read_source(at, room) : 0;
    if (got <= 0) {
        if (got < 0 && may_read && !reading_on_)
            read_error_ = errno != 0 ? errno : EIO;
        reading_on_failed_ = reading_on_failed_ || got < 0;
        ended_ = true;
        *at = '\0';
        return 0;
    }
    at[got] = '\0';
    if (keeping_bytes_)
        keep_bytes(at, static_cast<std::size_t>(got));
    note_bytes_read(static_cast<std::size_t>(got), room);
    return static_cast<std::size_t>(got);
}

// While the file is read again: the bytes kept, then what follows them in a
// regular file; no more of any other, which would wait for its writer, nor
// of a file that had ended.
long DosTextSource::replay_some(unsigned char* at, std::size_t room) {
    if (replay_at_ < replay_until_) { // of a regular file whose bytes were not all kept
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(room, replay_until_ - replay_at_));
        const long got = read_some_at(file_.get(), at, wanted, replay_at_);
        if (got > 0)
            replay_at_ += static_cast<std::uint64_t>(got);
        return got;
    }
    if (replay_.empty())
        return regular_file_ && !replay_source_ended_ ? read_some(file_.get(), at, room) : 0;
    const std::size_t count = std::min(room, replay_.size());
    std::memcpy(at, replay_.data(), count);
    replay_.remove_prefix(count);
    return static_cast<long>(count);
}

void DosTextSource::keep_bytes(const unsigned char* bytes, std::size_t size) {
    if (kept_short_ || kept_bytes_.size() + size > most_kept) {
        kept_short_ = true; // a regular file is read again from the file itself
        return;
    }
    // In pieces of 2 KiB: a larger copy the C library makes with a string
    // instruction that takes a step for every byte, these with a few vector
    // moves for many.
    constexpr std::size_t piece = 2048;
    for (std::size_t at = 0; at < size; at += piece)
        kept_bytes_.append(reinterpret_cast<const char*>(bytes) + at, std::min(piece, size - at));
}

bool DosTextSource::bytes_from_start(std::uint64_t past, std::string& bytes, bool& whole) const {
    if (!regular_file_) {
        if (kept_short_)
            return false;
        bytes = kept_bytes_;
        const bool ended_while_kept =
            keeping_bytes_ ? ended_ && !reading_on_failed_ : kept_to_the_end_;
        whole = ended_while_kept && read_error_ == 0;
        return read_error_ == 0;
    }
    const std::int64_t read_so_far = file_offset(file_.get());
    if (read_so_far < 0)
        return false;
    const std::uint64_t most = static_cast<std::uint64_t>(read_so_far) + past;
    // The bytes kept are the file's first ones: only what follows them is
    // read again.
    bytes = kept_short_ ? std::string() : kept_bytes_;
    whole = false;
    while (!whole && bytes.size() < most) {
        const std::size_t at = bytes.size();
        const std::size_t wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(most - at, default_block_size));
        bytes.resize(at + wanted);
        const long got = read_some_at(file_.get(), bytes.data() + at, wanted, at);
        if (got < 0)
            return false;
        bytes.resize(at + static_cast<std::size_t>(got));
        whole = got == 0;
    }
    return true;
}

// The file's first block: at least its first three bytes, where it has them,
// to know how it begins. A UTF-8 byte order mark there is dropped.
std::size_t DosTextSource::read_first_raw_block() {
    first_block_read_ = true;
    std::size_t got = read_raw_block();
    while (got > 0 && got < start_bytes) {
        const std::size_t more = read_raw_block(got);
        if (more == 0)
            break;
        got += more;
    }
    unsigned char* const block = buffer_.get();
    began_as_utf16_ = got >= 2 && ((block[0] == 0xFF && block[1] == 0xFE) ||
                                   (block[0] == 0xFE && block[1] == 0xFF));
    if (got >= 3 && block[0] == 0xEF && block[1] == 0xBB && block[2] == 0xBF) {
        got -= 3;
        std::memmove(block, block + 3, got + 1); // with the NUL after it
        if (got == 0) // the block held the mark alone: the text begins after it
            return read_raw_block();
    }
    return got;
}

// Makes the block just read text: cut at a Ctrl-Z, CRs dropped; returns
// its size.
std::size_t DosTextSource::take_in_raw_block(std::size_t size, std::uint64_t text_before) {
    unsigned char* const begin = buffer_.get();
    unsigned char* end = begin + size;
    if (unsigned char* stop = static_cast<unsigned char*>(std::memchr(begin, ctrl_z, size))) {
        end = stop;
        ended_ = true;
        ended_at_ctrl_z_ = true;
    }
    unsigned char* const first_cr = first_of(carriage_return, begin, end);
    if (first_cr != end && first_cr_at_ == not_met)
        first_cr_at_ = text_before + static_cast<std::uint64_t>(first_cr - begin);
    end = drop_carriage_returns(first_cr, end);
    const auto text = static_cast<std::size_t>(end - begin);
    buffer_[text] = '\0';
    return text;
}

} // namespace rowshare
