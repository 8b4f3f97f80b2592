// A file that takes the place of whatever entry has its name only once it is
// complete: it is written under a temporary name in the same directory, closed
// (and, when it replaces an entry, synced to the disk) and then renamed over the
// old entry. Until then, and whenever anything fails, the old entry stays as it
// was, and the temporary file never outlives this object. Where no entry has
// the name, the file is made without any name where the system allows that
// (Linux) and given its name once complete.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace rowshare {

class ReplacementFile {
  public:
    // Creates the temporary file; check is_open() afterwards. Refuses (without
    // creating anything) a name held by a directory or anything but a regular
    // file or a symbolic link, and an existing regular file that this process may
    // not write.
    explicit ReplacementFile(std::string final_path);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    bool is_open() const { return stream_ != nullptr; }
    std::FILE* stream() const { return stream_; }

    // Closes the file and moves it over the old entry: a replaced regular file
    // keeps its permissions; a symbolic link is replaced, not written through.
    // False, with the old entry untouched and the temporary file removed, when
    // any step fails.
    bool commit();

  private:
    bool may_replace_existing();
    bool create_temporary();
    bool name_and_close(bool written);
    void discard();

    std::string final_path_;
    std::filesystem::path temporary_path_;
    std::optional<std::filesystem::perms> kept_permissions_;
    bool replacing_ = false;
    bool unnamed_ = false;
    std::FILE* stream_ = nullptr;
};

} // namespace rowshare
