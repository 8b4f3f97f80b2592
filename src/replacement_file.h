// A file that takes the place of whatever entry has its name only once it is
// complete. Until then nobody else can reach it: where the system allows, it
// has no name at all while it is written; elsewhere it is a temporary file
// that only its writer may open. Whenever anything fails, the old entry stays
// as it was, and nothing of the new file outlives this object.
//
// The entry of the name is examined, never followed or opened. A regular file
// that is replaced keeps its mode, its owner and group (where this process may
// set them; when it may not, the set-user-ID and set-group-ID bits are
// dropped), its access control list and its readable user attributes: they are
// put on the new file, through its open descriptor, before it is named. A
// symbolic link is replaced by a new file, not written through. A directory or
// any other kind of entry is not replaced.
//
// The two halves, for POSIX systems and for Windows, are in files of their
// own; the steps they share are in replacement_file.cpp.
#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "descriptor.h"

namespace rowshare {

class ReplacementFile {
  public:
    // Examines the entry of `final_path`; nothing is created yet.
    explicit ReplacementFile(std::string final_path);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile() { discard(); }

    // Whether an entry of the name existed when it was examined.
    bool replaces_entry() const { return existing_ != Entry::none; }

    // Creates the new file for writing. False, with error() set and nothing
    // created, when the entry may not be replaced or no file can be made.
    bool open();
    // The new file, open for writing, once open() succeeded.
    int descriptor() const { return file_.get(); }

    enum class Commit {
        done,       // the new file has the name
        failed,     // see error(); the old entry is as it was, the new file gone
        name_taken, // an entry of the name appeared after the check: call
                    // commit() again to replace it
    };
    // Puts the kept attributes on the new file, closes it and gives it the name.
    Commit commit();

    // The errno value, or not_a_regular_file, that made open() or commit() fail.
    int error() const { return error_; }

  private:
    bool fail(int error) {
        error_ = error;
        return false;
    }
    Commit give_up(int error);
    // Tries temporary names in the directory until `make`, given one, gives
    // the new file that name (returning 0), or fails (returning an errno value)
    // otherwise than by finding it taken (EEXIST).
    template <typename Make> bool take_temporary_name(Make make);
    void discard();

    int error_ = 0;
    bool name_taken_ = false; // an entry of the name appeared after the check
    Descriptor file_;
    std::string directory_; // where the temporary name goes, with its separator
#ifdef _WIN32
    enum class Entry { none, file, link, directory };
    bool close_to_disk();
    bool move_over_entry(); // the temporary file over the entry of the name

    std::wstring final_path_;
    Entry existing_ = Entry::none;
    bool read_only_ = false;
    std::wstring temporary_path_; // while the temporary file exists
#else
    enum class Entry { none, regular, link, directory, other };
    bool may_replace();
    bool read_kept_attributes();
    bool create_unnamed();
    bool create_named();
    bool put_attributes();
    bool put_kept_attributes();
    Commit name_new_file();
    Commit replace_entry();

    std::string final_path_;
    Entry existing_ = Entry::none;
    struct stat old_ {};
    std::optional<std::vector<char>> acl_;
    std::vector<std::pair<std::string, std::vector<char>>> user_attributes_;
    bool unnamed_ = false;
    bool attributes_put_ = false;
    std::string temporary_path_; // while the new file has a temporary name
#endif
};

// A name in `directory` (a path's directory part) for a temporary file, not
// likely to be taken: ".rowshare-", 12 hexadecimal digits, ".tmp".
std::string temporary_name(std::string_view directory);

template <typename Make> bool ReplacementFile::take_temporary_name(Make make) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int error = make(temporary_name(directory_));
        if (error == 0)
            return true;
        if (error != EEXIST)
            return fail(error);
    }
    return fail(EEXIST);
}

// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl-C and Ctrl-Break on Windows)
// remove a temporary file that has a name before they end the process, as they
// would have ended it; a signal that is ignored stays ignored. Called once, at
// the start of the program.
void remove_temporary_file_on_interrupt();

// For tests: where `allowed` is false, files are never made without a name,
// as on file systems that cannot make them.
void allow_unnamed_files(bool allowed);

#ifndef _WIN32
// For tests: the call that puts an extended attribute (an ACL among them) on
// the new file, fsetxattr unless replaced; returns the one it replaces.
using SetAttribute = int (*)(int descriptor, const char* name, const void* value, std::size_t size,
                             int flags);
SetAttribute replace_attribute_setter(SetAttribute setter);
#endif

} // namespace rowshare
