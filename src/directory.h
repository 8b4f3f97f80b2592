// The directory of the matrix file in hand, held open from the moment the
// matrix file is opened until its percentage file is done. Every name the tool
// uses for that file (the matrix file, the percentage file, a temporary file)
// is looked up in this open directory, never again along the path: a
// directory renamed, or replaced by a link, during the run changes nothing.
#pragma once

#include <cerrno>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "descriptor.h"
#include "path_separators.h"

namespace rowshare {

// Which file a file is: its device (volume) and its number there, and its
// owner where the system gives one (0 elsewhere).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t number = 0;
    std::uint64_t owner = 0;
};

class Directory {
  public:
    Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    ~Directory();

    // Opens the directory that holds the entry `path` names: its directory
    // part, or the current directory. False, with errno set, when it cannot be
    // opened. Needs no permission to read the directory.
    bool open_holding(std::string_view path);
    // Opens the directory `path` names itself. False, with errno set
    // (ENOTDIR for an entry that is no directory), when it cannot be opened.
    bool open_directory(std::string_view path);
    void close();

    // Which file the entry `name` is, the entry itself where it is a link;
    // false where there is none.
    bool identify_entry(std::string_view name, FileIdentity& identity) const;

    // Opens the entry `name` for reading; a descriptor, or -1 with errno set
    // (EISDIR for a directory). opened_file() tells which file it is. Where
    // the open may wait (a FIFO's, for its writer), `before_waiting` is
    // called first, where one is given.
    int open_for_reading(std::string_view name, const std::function<void()>* before_waiting);
    // Opens the directory that holds `path`, then the file `path` names in it
    // for reading: open_holding(), then open_for_reading().
    // An empty path names no file (not the current directory).
    int open_file(std::string_view path, const std::function<void()>* before_waiting = nullptr) {
        if (path.empty()) {
            errno = ENOENT;
            return -1;
        }
        return open_holding(path) ? open_for_reading(entry_name(path), before_waiting) : -1;
    }

    // Whether each name in the directory is one entry's alone, and no other
    // name of the directory reaches that entry: its file system is one known
    // neither to fold case nor to alias names, and the directory does not
    // fold case. Asked of the system each time.
    bool names_are_exact() const;
    // Whether it is the process's current directory, held as the process
    // holds it.
    bool holds_current_directory() const;
    // Which directory it is; false where the system cannot tell.
    bool identify(FileIdentity& identity) const;

    // The file open_for_reading() opened last, and whether it is a regular
    // file (not a pipe or a FIFO, whose reads may wait for a writer).
    const FileIdentity& opened_file() const { return opened_file_; }
    bool opened_regular_file() const { return opened_regular_file_; }
    // Its size when it was opened: of a regular file on POSIX systems,
    // unknown_size elsewhere.
    std::uint64_t opened_size() const { return opened_size_; }

    // The system's handle of the directory: a descriptor, or on Windows a
    // HANDLE.
    std::intptr_t handle() const { return handle_; }

    // What the platform's half keeps besides the handle (on Windows the
    // directory's whole path, windows_support.h); defined there.
    struct PlatformState;
    const PlatformState* platform_state() const { return platform_.get(); }

  private:
    // Opens the directory `path` names and holds it.
    bool hold(std::string_view path);

    std::intptr_t handle_ = -1;
    FileIdentity opened_file_;
    bool opened_regular_file_ = false;
    std::uint64_t opened_size_ = unknown_size;
    std::unique_ptr<PlatformState> platform_;
};

} // namespace rowshare
