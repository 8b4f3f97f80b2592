// Open files as plain descriptors: reading, writing and closing them the same
// way on every system the tool is built for, and closing each one exactly once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace rowshare {

// The size of a file where it is not known (of a pipe, or where the system
// does not tell it).
inline constexpr std::uint64_t unknown_size = ~std::uint64_t{0};

// Reads at most `size` bytes; the count, 0 at the end of the file, or -1 with
// errno set. An interrupted read is tried again.
long read_some(int descriptor, void* into, std::size_t size);

// Reads at most `size` bytes from `offset` in the file, wherever its position
// stands; as read_some().
long read_some_at(int descriptor, void* into, std::size_t size, std::uint64_t offset);

// Where the file's position stands: the bytes before it, or -1 with errno
// set.
std::int64_t file_offset(int descriptor);

// Writes all `size` bytes; false, with errno set, when any of them could not
// be written.
bool write_all(int descriptor, const char* bytes, std::size_t size);

int close_descriptor(int descriptor);

// Owns one open descriptor, or none (-1).
class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
    Descriptor(Descriptor&& other) noexcept : descriptor_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~Descriptor() { reset(); }

    int get() const { return descriptor_; }
    bool is_open() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }
    void reset(int descriptor = -1) {
        if (descriptor_ >= 0)
            close_descriptor(descriptor_);
        descriptor_ = descriptor;
    }
    // Closes the descriptor; false, with errno set, when the system reports an
    // error of the file on closing it.
    bool close() { return descriptor_ < 0 || close_descriptor(release()) == 0; }

  private:
    int descriptor_ = -1;
};

} // namespace rowshare
