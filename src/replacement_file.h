// A file that takes the place of whatever entry has its name only once it is
// complete. Until then nobody else can reach it: where the system allows, it
// has no name at all while it is written; elsewhere it is a temporary file
// that only its writer may open. Whenever anything fails, the old entry stays
// as it was, and nothing of the new file outlives this object.
//
// Every name is looked up in the directory the matrix file was read from,
// held open (see directory.h). The entry of the name is examined, never
// followed or opened; a directory or any other kind of entry that is not a
// regular file or a link is not replaced, nor is a file this process may not
// write. A regular file of the running user's own (or, for root, one whose
// owner also owns the matrix file) gives the new file its owner, group, mode,
// access control list and readable user attributes, put on it through its
// descriptor before it is named; the set-user-ID and set-group-ID bits are
// never kept. Any other entry, a link among them, is replaced by a file made
// as any new file is there.
//
// The two halves, for POSIX systems and for Windows, are in files of their
// own; the steps they share are in replacement_file.cpp.
#pragma once

#include <cerrno>
#include <memory>
#include <string>

namespace rowshare {

class Directory;
struct FileIdentity;

class ReplacementFile {
  public:
    // Examines the entry `name` of `directory`, which must stay open as long
    // as this object; nothing is created yet. The file the directory opened,
    // the matrix file, may decide by its owner whose attributes the new file
    // keeps.
    ReplacementFile(const Directory& directory, std::string name);
    // The same for a report of `matrix_file`, read from another directory.
    ReplacementFile(const Directory& directory, std::string name, const FileIdentity& matrix_file);
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;
    ~ReplacementFile();

    // Whether an entry of the name existed when it was examined.
    bool replaces_entry() const;
    // Whether that entry is the matrix file: the same file, through a link or,
    // on Windows, in other letters.
    bool is_matrix_file() const;

    // Whether the commit may run in another thread than the examination: it
    // replaces a regular file, or names a new one, with a file made without
    // a name, through calls that change nothing of the process (its current
    // directory). Which file
    // that entry is, as examined; and the identity of whatever entry of the
    // name was there (nothing where there was none).
    bool commit_may_run_apart() const;
    FileIdentity replaced_entry() const;

    // Creates the new file for writing. False, with error() set and nothing
    // created, when the entry may not be replaced or no file can be made.
    bool open();
    // The new file, open for writing, once open() succeeded.
    int descriptor() const;

    enum class Commit {
        done,       // the new file has the name
        failed,     // see error(); the old entry is as it was, the new file gone
        name_taken, // an entry of the name appeared after the check: call
                    // commit() again to have it examined as the first one was,
                    // and replaced if it may be
    };
    // Puts the attributes on the new file, closes it and gives it the name.
    Commit commit();

    // The errno value, or not_a_regular_file, that made open() or commit() fail.
    int error() const;

    struct State; // the platform's half

  private:
    std::unique_ptr<State> state_;
};

// Asks the system once what stays the same for the run (the umask, the
// user), before a thread other than the program's own may need it.
void ask_run_settings();

// A name for a temporary file, not likely to be taken: ".rowshare-", 12
// hexadecimal digits, ".tmp".
std::string temporary_name();

// Tries temporary names until `make`, given one, takes it (returning 0), or
// fails otherwise than by finding it taken (EEXIST): returns what it returned.
template <typename Make> int try_temporary_names(Make make) {
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt)
        error = make(temporary_name());
    return error;
}

} // namespace rowshare
