// The whole-run tables: a directory laid out, the tool run in it on a
// command line (in this process, or as the built program), and every message,
// the status and every entry left compared with what the case expects.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support.h"

namespace test {

using Files = std::map<std::string, std::string>;

// Lays out `files` below `dir`: "<dir>" makes a directory, "-> target" a link.
void lay_out(const ScratchDir& dir, const Files& files);

// `files` with `more` added or replacing entries of the same names.
Files with(Files files, const Files& more);

struct RunCase {
    std::string name;
    Files before;
    std::vector<std::string> args;
    std::string err;
    std::string out;
    int status;
    Files after; // every entry left below the directory
    // Permission bits set on entries of `before` once they are laid out.
    std::map<std::string, unsigned> modes = {};
    // Cases of files that may not be written, which root writes anyway.
    bool needs_unprivileged = false;
    // Relies on how Unix programs see a dangling symbolic link (as an entry);
    // Windows programs under Wine see no file there.
    bool dangling_link = false;
    // Links to Unix devices, which a Windows program under Wine does not see
    // as devices.
    bool unix_devices = false;
    // What a Windows program writes where it differs: a path the tool joins
    // with its separator, '\\' there.
    std::optional<std::string> windows_err = std::nullopt;
    std::optional<std::string> windows_out = std::nullopt;
};

inline void PrintTo(const RunCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs case `c` in a fresh directory, in process or as the built program,
// and compares everything it leaves.
void expect_whole_run(const RunCase& c, bool as_program);

// A matrix file of one response column and `rows` data rows, all agreeing.
std::string rows_of_one_column(int rows);
// A column name line of `count` names.
std::string many_names(int count);

// The messages of a matrix file that failed: its progress line, `messages`,
// then the continue notice.
std::string failed(const std::string& name, const std::string& messages);

} // namespace test
