/*
 * Runs one table case of the tool from start to finish and compares what it leaves.
 * expect_whole_run skips what this user or platform cannot show, lays the entries out, hands them
 * to another user if needed, sets their modes, and then runs the tool in process or through
 * launch. The messages, status and a snapshot of the directory are compared last. The string
 * builders make input and expected text for such cases.
 */
#include "run_case.h"

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "launch.h"
#include "messages.h"

namespace fs = std::filesystem;

namespace test {

// Entries are made in the map's sorted order, so a directory d comes before d/x. A file's
// directory must exist by then, since writing a file makes none.
void lay_out(const ScratchDir& dir, const Files& files) {
    for (const auto& [name, bytes] : files) {
        if (bytes == "<dir>")
            fs::create_directories(dir / name);
        else if (bytes.starts_with("-> "))
            fs::create_symlink(bytes.substr(3), dir / name);
        else
            write_file(dir / name, bytes);
    }
}

Files with(Files files, const Files& more) {
    for (const auto& [name, bytes] : more)
        files[name] = bytes;
    return files;
}

namespace {

// Gives every entry below `dir`, and `dir` itself, to `who`.
void give_to(const ScratchDir& dir, const Credentials& who) {
    // lchown changes a link itself, so a dangling link works too and nothing a link points at
    // changes owner.
    const auto give = [&who](const fs::path& path) {
        if (::lchown(path.c_str(), who.user, who.group) != 0)
            throw std::runtime_error("cannot give " + path.string() + " away");
    };
    give(dir.path());
    for (const auto& entry : fs::recursive_directory_iterator(dir.path()))
        give(entry.path());
}

} // namespace

void expect_whole_run(const RunCase& c, bool as_program) {
    // Root may write anything: a case of files that may not be written runs
    // as the program, as another user, to whom the files are given.
    const bool as_another_user = c.needs_unprivileged && running_as_root();
    if (as_another_user && (!as_program || running_windows_programs()))
        GTEST_SKIP() << "running as root, for whom nothing is read-only: the permission case "
                        "runs as the program of this build, as another user";
    if (as_program && c.dangling_link && running_windows_programs())
        GTEST_SKIP() << "a dangling Unix link is no entry for a Windows program under Wine";
    if (as_program && c.unix_devices && running_windows_programs())
        GTEST_SKIP() << "a Unix device is no device for a Windows program under Wine";
    ScratchDir dir;
    lay_out(dir, c.before);
    // Kept apart from `dir`, so that nothing put here shows up in the snapshot compared below.
    ScratchDir programs;
    Launch launch;
    launch.cwd = dir.path();
    launch.args = c.args;
    if (as_another_user) {
        give_to(dir, nobody);
        run_as(launch, nobody, programs);
    }
    // Modes come after the laying out, as a directory closed to writing could not be filled.
    // snapshot reads the files later, so they must stay readable to this process.
    for (const auto& [name, mode] : c.modes)
        fs::permissions(dir / name, fs::perms(mode), fs::perm_options::replace);
    const auto result = as_program ? test::launch(launch) : run_in_process(dir.path(), c.args);
    const bool windows = as_program && running_windows_programs();
    EXPECT_EQ(result.err, windows && c.windows_err ? *c.windows_err : c.err);
    EXPECT_EQ(result.out, windows && c.windows_out ? *c.windows_out : c.out);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(snapshot(dir.path()), c.after);
}

// Two rows give the lines "A TOTAL", "R0 1 1", "R1 1 1" and "TOTAL 2 2".
std::string rows_of_one_column(int rows) {
    std::string body = "A TOTAL\n";
    for (int r = 0; r < rows; ++r)
        body += "R" + std::to_string(r) + " 1 1\n";
    return body + "TOTAL " + std::to_string(rows) + " " + std::to_string(rows) + "\n";
}

std::string many_names(int count) {
    std::string line;
    for (int i = 0; i < count; ++i)
        line += "C" + std::to_string(i) + " ";
    return line + "\n";
}

std::string failed(const std::string& name, const std::string& messages) {
    return working(name) + messages + continue_notice;
}

} // namespace test
