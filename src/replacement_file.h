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
// The two halves, for POSIX systems and for Windows, are in files of their own.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace rowshare {

class ReplacementFile {
  public:
    // Examines the entry of `final_path`; nothing is created yet.
    explicit ReplacementFile(std::string final_path);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Whether an entry of the name existed when it was examined.
    bool replaces_entry() const;

    // Creates the new file for writing. False, with error() set and nothing
    // created, when the entry may not be replaced or no file can be made.
    bool open();
    // The new file, open for writing, once open() succeeded.
    int descriptor() const;

    enum class Commit {
        done,       // the new file has the name
        failed,     // see error(); the old entry is as it was, the new file gone
        name_taken, // an entry of the name appeared after the check: call
                    // commit() again to replace it
    };
    // Puts the kept attributes on the new file, closes it and gives it the name.
    Commit commit();

    // The errno value, or not_a_regular_file, that made open() or commit() fail.
    int error() const;

    class Platform;

  private:
    std::unique_ptr<Platform> platform_;
};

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
