#include "replacement_file.h"

#include <cerrno>
#include <random>
#include <system_error>

#if __has_include(<unistd.h>)
#include <unistd.h>
#define ROWSHARE_HAVE_FSYNC 1
#endif

namespace rowshare {

namespace fs = std::filesystem;

namespace {

std::string directory_part(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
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

bool sync_to_disk(std::FILE* stream) {
#ifdef ROWSHARE_HAVE_FSYNC
    return ::fsync(::fileno(stream)) == 0;
#else
    (void)stream;
    return true;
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = directory + ".rowshare-" + random_suffix() + ".tmp";
        errno = 0;
        stream_ = std::fopen(candidate.c_str(), "wbx");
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
