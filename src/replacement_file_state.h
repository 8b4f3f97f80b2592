// What both halves of a ReplacementFile share (replacement_file_posix.cpp and
// replacement_file_windows.cpp define the rest): the new file, the failure
// that ended it, the give-up path, and the order of the steps of a commit.
// For those files and replacement_file.cpp only.
#pragma once

#include <memory>
#include <string>

#include "descriptor.h"
#include "replacement_file.h"

namespace rowshare {

struct ReplacementFile::State {
    explicit State(const Directory& in) : directory(in) {}
    virtual ~State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    bool fail(int why) {
        error = why;
        return false;
    }
    Commit give_up(int why) {
        error = why;
        discard();
        return Commit::failed;
    }

    // An entry of the name was there when it was examined, and whether it is
    // the matrix file.
    virtual bool replaces_entry() const = 0;
    virtual bool is_matrix_file() const = 0;
    // Makes the new file, the entry having been found replaceable.
    virtual bool create() = 0;
    // What comes before the new file takes the name, once: true by default.
    virtual bool prepare() { return true; }
    // The new file takes a name that was free at the examination.
    virtual Commit name_new_file() = 0;
    // The new file takes the place of the entry examined.
    virtual Commit replace_entry() = 0;
    // ... or of the entry that took the name after the check found it free.
    virtual Commit replace_entry_that_appeared() = 0;
    // Removes the new file and whatever name it has; nothing is left of it.
    virtual void discard() = 0;

    Commit commit() {
        if (!file.is_open())
            return Commit::failed;
        if (name_taken)
            return replace_entry_that_appeared();
        if (!prepare())
            return give_up(error);
        return replaces_entry() ? replace_entry() : name_new_file();
    }

    const Directory& directory;
    int error = 0; // why the entry may not be replaced, or what failed since
    Descriptor file;
    bool name_taken = false; // an entry took the name after the check
};

// The platform's half, with the entry `name` of `directory` examined.
std::unique_ptr<ReplacementFile::State> examined_replacement(const Directory& directory,
                                                             std::string name);

} // namespace rowshare
