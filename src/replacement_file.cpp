#include "replacement_file.h"

#include <cerrno>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace rowshare {

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
constexpr const char* directory_separators = "/\\:"; // and a drive prefix ends at ":"
#else
constexpr const char* directory_separators = "/";
#endif

std::string directory_part(const std::string& path) {
    const auto separator = path.find_last_of(directory_separators);
    return separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
}

// A stream for writing to an open file, which the stream then owns; null, with
// the file closed, when none can be made, and for a descriptor of -1.
[[maybe_unused]] std::FILE* writing_stream(int descriptor) {
    if (descriptor < 0)
        return nullptr;
#ifdef _WIN32
    std::FILE* stream = ::_fdopen(descriptor, "wb");
    if (stream == nullptr)
        ::_close(descriptor);
#else
    std::FILE* stream = ::fdopen(descriptor, "wb");
    if (stream == nullptr)
        ::close(descriptor);
#endif
    return stream;
}

// Creates a file that did not exist, for writing; null when it exists or
// cannot be made. Permissions as for any new file.
std::FILE* create_new_file(const std::string& path) {
#ifdef _WIN32
    // The C library here knows no "x" mode for fopen.
    return writing_stream(
        ::_open(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE));
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

std::string random_suffix() {
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char hex[] = "0123456789abcdef";
    std::string suffix;
    auto bits = generator();
    for (int i = 0; i < 12; ++i, bits >>= 4)
        suffix.push_back(hex[bits & 15]);
    return suffix;
}

#ifdef __linux__
// A file with no name in `directory` (the current one when empty), made where
// the file system and /proc allow it to be named later; null otherwise.
std::FILE* create_unnamed_file(const std::string& directory) {
    static const bool can_be_named = ::access("/proc/self/fd", X_OK) == 0;
    if (!can_be_named)
        return nullptr;
    return writing_stream(::open(directory.empty() ? "." : directory.c_str(),
                                 O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
}

// Gives the unnamed file of `stream` the name `path`, which must be free.
bool name_unnamed_file(std::FILE* stream, const std::string& path) {
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream));
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
}
#else
std::FILE* create_unnamed_file(const std::string&) {
    return nullptr;
}
bool name_unnamed_file(std::FILE*, const std::string&) {
    return false;
}
#endif

bool sync_to_disk(std::FILE* stream) {
#ifdef _WIN32
    return ::_commit(::_fileno(stream)) == 0;
#else
    return ::fsync(::fileno(stream)) == 0;
#endif
}

} // namespace

ReplacementFile::ReplacementFile(std::string final_path) : final_path_(std::move(final_path)) {
    if (may_replace_existing())
        create_temporary();
}

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::may_replace_existing() {
    std::error_code error;
    const fs::file_status existing = fs::symlink_status(final_path_, error);
    if (!fs::exists(existing))
        return true;
    replacing_ = true;
    if (fs::is_symlink(existing))
        return true;
    if (!fs::is_regular_file(existing))
        return false;
    // Opening for update neither truncates nor changes the file; it tells whether
    // its owner has allowed writing to it.
    std::FILE* probe = std::fopen(final_path_.c_str(), "r+b");
    if (probe == nullptr)
        return false;
    std::fclose(probe);
    kept_permissions_ = existing.permissions();
    return true;
}

bool ReplacementFile::create_temporary() {
    const std::string directory = directory_part(final_path_);
    // A name not yet taken needs no temporary one: the file gets its name only
    // once complete, and a killed run leaves nothing behind.
    if (!replacing_ && (stream_ = create_unnamed_file(directory)) != nullptr) {
        unnamed_ = true;
        return true;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = directory + ".rowshare-" + random_suffix() + ".tmp";
        errno = 0;
        stream_ = create_new_file(candidate);
        if (stream_ != nullptr) {
            temporary_path_ = std::move(candidate);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool ReplacementFile::commit() {
    if (stream_ == nullptr)
        return false;
    // What replaces an existing entry reaches the disk before the rename, so
    // that no crash can leave the name pointing at a file whose data is lost.
    // A new name has nothing to lose, and is left to the system's own pace.
    const bool written = std::fflush(stream_) == 0 && (!replacing_ || sync_to_disk(stream_));
    if (unnamed_)
        return name_and_close(written);
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    std::error_code error;
    if (written && closed && kept_permissions_)
        fs::permissions(temporary_path_, *kept_permissions_, fs::perm_options::replace, error);
    if (!written || !closed || error) {
        discard();
        return false;
    }
    fs::rename(temporary_path_, final_path_, error);
    if (error) {
        discard();
        return false;
    }
    temporary_path_.clear();
    return true;
}

// The unnamed file takes its name, which someone may have taken meanwhile: then
// that entry stays and this file is lost, as it is when closing fails.
bool ReplacementFile::name_and_close(bool written) {
    const bool named = written && name_unnamed_file(stream_, final_path_);
    const bool closed = std::fclose(stream_) == 0;
    stream_ = nullptr;
    if (named && !closed) {
        std::error_code ignored;
        fs::remove(final_path_, ignored);
    }
    return named && closed;
}

void ReplacementFile::discard() {
    if (stream_ != nullptr) {
        std::fclose(stream_);
        stream_ = nullptr;
    }
    if (!temporary_path_.empty()) {
        std::error_code ignored;
        fs::remove(temporary_path_, ignored);
        temporary_path_.clear();
    }
}

} // namespace rowshare
