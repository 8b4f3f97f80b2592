// Open files as plain descriptors: reading, writing and closing them the same
// way on every system the tool is built for, and closing each one exactly once.
#pragma once

#include <cerrno>
#include <cstddef>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace rowshare {

// Reads at most `size` bytes; the count, 0 at the end of the file, or -1 with
// errno set. An interrupted read is tried again.
inline long read_some(int descriptor, void* into, std::size_t size) {
#ifdef _WIN32
    return ::_read(descriptor, into, static_cast<unsigned>(size));
#else
    long got;
    do
        got = static_cast<long>(::read(descriptor, into, size));
    while (got < 0 && errno == EINTR);
    return got;
#endif
}

// Writes all `size` bytes; false, with errno set, when any of them could not
// be written.
inline bool write_all(int descriptor, const char* bytes, std::size_t size) {
    while (size > 0) {
#ifdef _WIN32
        const long sent = ::_write(descriptor, bytes, static_cast<unsigned>(size));
#else
        const long sent = static_cast<long>(::write(descriptor, bytes, size));
        if (sent < 0 && errno == EINTR)
            continue;
#endif
        if (sent <= 0) {
            if (sent == 0)
                errno = EIO;
            return false;
        }
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

inline int close_descriptor(int descriptor) {
#ifdef _WIN32
    return ::_close(descriptor);
#else
    return ::close(descriptor);
#endif
}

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
