// The bytes of a DOS text file, a block at a time, as reading defines them:
// a UTF-8 byte order mark at the file's start dropped, every CR dropped, the
// first Ctrl-Z the end. A read that fails ends the input too, and is
// remembered. Where asked, the bytes read are kept, so that the file can be
// read again from its start.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "descriptor.h"

namespace rowshare {

class DosTextSource {
  public:
    // The tool reads this many bytes at a time. Large blocks make a long
    // trailing text cheap to copy; the buffer is the tool's largest. Tests and
    // fuzzers take small ones, so that the edges of blocks fall in small inputs.
    static constexpr std::size_t default_block_size = 128 * 1024;
    // The buffer starts on a page: the system copies blocks into and out of it
    // at less than half the speed when they start elsewhere (measured).
    static constexpr std::size_t block_alignment = 4096;
    // The most bytes kept for reading a file again.
    static constexpr std::size_t most_kept = std::size_t{16} << 20;
    // The buffer reaches this many bytes past the NUL after the block in
    // hand, all of them set, so that a reader may load sixteen bytes at once
    // from any byte up to that NUL.
    static constexpr std::size_t padding = 16;

    explicit DosTextSource(std::size_t block_size);
    DosTextSource(const DosTextSource&) = delete;
    DosTextSource& operator=(const DosTextSource&) = delete;

    // Reads `file` from where it stands: a regular file, or another kind (a
    // pipe, a FIFO) that may make a read wait for its writer; as
    // DosTextInput::open() says.
    void open(Descriptor file, bool regular_file, std::uint64_t size_when_opened = unknown_size);
    // Puts `text`, text already, in the buffer as the one block there is (at
    // most the block size of it); returns its size.
    std::size_t open_text(std::string_view text);
    void close();

    // The buffer that holds the block in hand, with a NUL after its end and
    // `padding` bytes after that.
    unsigned char* block() const { return buffer_.get(); }
    // Reads the next block of text into the buffer: its size, 0 at the end
    // of the input. `text_before` is the size of the text before it.
    std::size_t read_text_block(std::uint64_t text_before);
    // The same for a copy of the text: a block in which every CR stands right
    // before a line feed and every line feed right after a CR, with no
    // Ctrl-Z, stays as it stands in the file (`as_it_stands` set), since
    // reading it would drop its CRs and writing it would put them back.
    std::size_t read_copy_block(std::uint64_t text_before, bool& as_it_stands);

    int read_error() const { return read_error_; }
    bool ended() const { return ended_; }
    bool ended_at_ctrl_z() const { return ended_at_ctrl_z_; }
    bool began_as_utf16() const { return began_as_utf16_; }
    // Where the first CR stood in the text, or not_met.
    static constexpr std::uint64_t not_met = ~std::uint64_t{0};
    std::uint64_t first_cr_at() const { return first_cr_at_; }

    // As DosTextInput says of them.
    void read_on() { reading_on_ = true; }
    void keep_bytes_read(bool keep) {
        if (keeping_bytes_ && !keep)
            kept_to_the_end_ = ended_ && !reading_on_failed_;
        // Room for a file of known size at once, so that the bytes kept are
        // not moved as they grow.
        if (keep && !keeping_bytes_ && size_when_opened_ != unknown_size)
            kept_bytes_.reserve(
                static_cast<std::size_t>(std::min<std::uint64_t>(size_when_opened_, most_kept)));
        keeping_bytes_ = keep;
    }
    bool read_again_from_start();
    bool bytes_from_start(std::uint64_t past, std::string& bytes, bool& whole) const;

  private:
    // How many bytes of the file's start are read at once, at the least: as
    // many as tell how it begins.
    static constexpr std::size_t start_bytes = 3;
    static std::size_t buffer_size(std::size_t block_size);
    void start_reading();
    std::size_t read_raw_block(std::size_t kept = 0);
    std::size_t read_first_raw_block();
    std::size_t take_in_raw_block(std::size_t size, std::uint64_t text_before);
    long read_source(unsigned char* at, std::size_t room) {
        return replaying_ ? replay_some(at, room) : read_some(file_.get(), at, room);
    }
    long replay_some(unsigned char* at, std::size_t room);
    // A read of a regular file that comes short (its end, where no signal
    // cut it short) once the size it had when opened is read ends it.
    void note_bytes_read(std::size_t got, std::size_t asked) {
        bytes_read_ += got;
        read_to_its_size_ = !replaying_ && size_when_opened_ != unknown_size && got < asked &&
                            bytes_read_ >= size_when_opened_;
    }
    [[gnu::noinline]] void keep_bytes(const unsigned char* bytes, std::size_t size);

    struct AlignedDelete {
        void operator()(unsigned char* block) const {
            ::operator delete[](block, std::align_val_t{block_alignment});
        }
    };
    std::unique_ptr<unsigned char[], AlignedDelete> buffer_;
    std::size_t block_size_;
    Descriptor file_;
    bool regular_file_ = true;
    // A regular file's size when opened, the bytes read of it so far, and
    // whether a read that came short has read them all.
    std::uint64_t size_when_opened_ = unknown_size;
    std::uint64_t bytes_read_ = 0;
    bool read_to_its_size_ = false;
    bool ended_ = false;
    bool ended_at_ctrl_z_ = false;
    bool began_as_utf16_ = false;
    bool first_block_read_ = false;
    std::uint64_t first_cr_at_ = not_met;
    int read_error_ = 0;
    // Reading on for what is said of a refused file: whether a read failed then.
    bool reading_on_ = false;
    bool reading_on_failed_ = false;
    // The bytes kept of those read, and whether the input ended while they
    // were kept.
    bool keeping_bytes_ = false;
    bool kept_to_the_end_ = false;
    bool kept_short_ = false; // more was read than most_kept: not all kept
    std::string kept_bytes_;
    // While the file is read again: what is left of the bytes kept, where
    // the bytes not kept are read again, and whether the file had ended.
    bool replaying_ = false;
    std::string_view replay_;
    std::uint64_t replay_at_ = 0;
    std::uint64_t replay_until_ = 0;
    bool replay_source_ended_ = false;
};

} // namespace rowshare
