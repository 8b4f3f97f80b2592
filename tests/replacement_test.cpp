// How a percentage file reaches the disk: while it is written nobody else can
// reach or redirect it; the entry it replaces is examined, never followed or
// opened; a replaced file keeps its mode, owner, group, ACL and attributes;
// interrupts and other runs leave nothing behind and cause no false failure.
// The built program is held in the middle of a file by a matrix file that is
// a FIFO, so that every race here happens at a known point.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "case_names.h"
#include "launch.h"
#include "messages.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using test::example_report;
using test::replacing;
using test::working;
const std::string& example = test::example_matrix;
const std::string& earlier = test::earlier_report;

// The tool, or (`named_temporary`) the tool as it works on file systems that
// make no files without a name.
test::Launch tool(const fs::path& dir, std::vector<std::string> args, bool named_temporary) {
    test::Launch launch;
    launch.cwd = dir;
    launch.args = std::move(args);
    if (named_temporary) {
        launch.program = ROWSHARE_FAULT_BINARY;
        launch.environment = {{"ROWSHARE_NO_UNNAMED_FILES", "1"}};
    }
    return launch;
}

std::optional<std::string> attribute(const fs::path& path, const char* name) {
    char value[4096];
    const ssize_t size = ::lgetxattr(path.c_str(), name, value, sizeof value);
    if (size < 0)
        return std::nullopt;
    return std::string(value, static_cast<std::size_t>(size));
}

bool set_attribute(const fs::path& path, const char* name, const std::string& value) {
    return ::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) == 0;
}

// An access ACL in the form the kernel stores it, with these rights for the
// owner, user 4321, the owning group, the mask and others.
std::string acl_of(std::uint16_t owner, std::uint16_t user, std::uint16_t group, std::uint16_t mask,
                   std::uint16_t other) {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t undefined = 0xffffffff;
    const Entry entries[] = {{0x01, owner, undefined},
                             {0x02, user, 4321},
                             {0x04, group, undefined},
                             {0x10, mask, undefined},
                             {0x20, other, undefined}};
    std::string acl(4, '\0');
    acl[0] = 2; // version
    for (const Entry& entry : entries)
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return acl;
}

// The owner may read and write, user 4321 and the group may read, others
// nothing.
std::string access_acl() {
    return acl_of(6, 4, 4, 4, 0);
}

// Everyone may read and write, user 4321 by name.
std::string open_access_acl() {
    return acl_of(6, 6, 6, 6, 6);
}

constexpr const char* acl_name = "system.posix_acl_access";

struct stat status_of(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

// Both ways the tool makes a new file: without a name, and as a temporary
// file that only its writer may open.
class EitherWay : public testing::TestWithParam<bool> {
  protected:
    void SetUp() override { ONLY_FOR_LINUX_PROGRAMS(); }
    bool named_temporary() const { return GetParam(); }
    bool leaves_no_name(const fs::path& dir) const {
        return !named_temporary() && test::unnamed_files_work_in(dir);
    }
};

std::string way_name(const testing::TestParamInfo<bool>& info) {
    return info.param ? "NamedTemporaryFile" : "FileWithoutAName";
}

TEST_P(EitherWay, NobodyCanReadOrRedirectTheNewFileWhileItIsWritten) {
    test::ScratchDir dir;
    test::ScratchDir elsewhere;
    const fs::path victim = elsewhere / "victim";
    test::write_file(victim, "someone's own file");
    fs::permissions(victim, fs::perms(0600), fs::perm_options::replace);
    test::write_file(dir / "m.pct", earlier);
    fs::permissions(dir / "m.pct", fs::perms(0600), fs::perm_options::replace);

    test::HeldRun held(dir.path(), "m.mtx", tool(dir.path(), {"m.mtx"}, named_temporary()));
    held.feed(example);
    ASSERT_NE(held.wait_for_output_file(), "");
    // Whatever the new content has for a name is open to its writer only. Any
    // user who may write in the directory swaps it for a link to a file of
    // the user's.
    const auto others = test::entries_other_than(dir.path(), {"m.mtx", "m.pct"});
    if (leaves_no_name(dir.path())) {
        EXPECT_EQ(others, std::vector<std::string>{});
    }
    for (const auto& name : others) {
        EXPECT_EQ(test::mode_of(dir / name) & 077, 0u) << name;
        fs::rename(dir / name, dir / "moved-away");
        fs::create_symlink(victim, dir / name);
    }
    const auto result = held.finish();

    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, working("m.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(test::read_file(victim), "someone's own file");
    EXPECT_EQ(test::mode_of(victim), 0600u);
    // What was swapped in for the temporary name takes the name: the new
    // content stays in the file the tool wrote, away from anyone else's.
    const fs::path written = others.empty() ? dir / "m.pct" : dir / "moved-away";
    auto left = std::map<std::string, std::string>{{"m.mtx", "<fifo>"}};
    if (others.empty()) {
        left["m.pct"] = example_report;
    } else {
        left["m.pct"] = "-> " + victim.string();
        left["moved-away"] = example_report;
    }
    EXPECT_EQ(test::snapshot(dir.path()), left);
    EXPECT_EQ(test::mode_of(written), 0600u);
}

TEST_P(EitherWay, AFileMadeByAnotherRunMeanwhileIsReplacedWithAWarning) {
    test::ScratchDir dir;
    test::HeldRun held(dir.path(), "m.mtx", tool(dir.path(), {"m.mtx"}, named_temporary()));
    held.feed(example);
    ASSERT_NE(held.wait_for_output_file(), "");
    test::write_file(dir / "m.pct", "made by another run");
    const auto result = held.finish();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, working("m.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"m.mtx", "<fifo>"}, {"m.pct", example_report}}));
}

TEST_P(EitherWay, AReplacedFileKeepsItsModeAclAndAttributes) {
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    const fs::path pct = dir / "m.pct";
    test::write_file(pct, earlier);
    const bool has_acl = set_attribute(pct, acl_name, access_acl());
    const bool has_attributes =
        set_attribute(pct, "user.origin", "survey 7") && set_attribute(pct, "user.empty", "");
    ASSERT_EQ(::chmod(pct.c_str(), 02640), 0);
    const auto acl_before = attribute(pct, acl_name);

    const auto result = test::launch(tool(dir.path(), {"m.mtx"}, named_temporary()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::read_file(pct), example_report);
    // A report is never a program: the set-ID bits go.
    EXPECT_EQ(test::mode_of(pct), 0640u);
    EXPECT_EQ(status_of(pct).st_uid, ::geteuid());
    EXPECT_EQ(attribute(pct, acl_name), acl_before);
    if (has_attributes) {
        EXPECT_EQ(attribute(pct, "user.origin"), "survey 7");
        EXPECT_EQ(attribute(pct, "user.empty"), "");
    }
    if (!has_acl || !has_attributes)
        GTEST_SKIP() << "this file system keeps no ACL or no user attributes: only the mode "
                        "was checked";
}

// The signals whose default action ends the process and that a program may
// catch, but for SIGPIPE and SIGXFSZ, which the tool ignores.
std::vector<int> fatal_signals() {
    std::vector<int> signals = {SIGINT,    SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                SIGVTALRM, SIGPROF, SIGXCPU, SIGPOLL, SIGPWR,  SIGSTKFLT, SIGSYS,
                                SIGTRAP,   SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
        signals.push_back(signal_number);
    return signals;
}

// The tool held while it writes, and ended by `signal_number`: it leaves
// nothing but what was there, and ends as the signal ends it.
void expect_signal_cleans_up(int signal_number, bool pct_existed, bool named_temporary) {
    SCOPED_TRACE(std::string(strsignal(signal_number)) + (pct_existed ? ", replacing" : ", new"));
    test::ScratchDir dir;
    if (pct_existed)
        test::write_file(dir / "m.pct", earlier);
    test::HeldRun held(dir.path(), "m.mtx", tool(dir.path(), {"m.mtx"}, named_temporary));
    held.feed(example + std::string(300'000, 'n'));
    ASSERT_NE(held.wait_for_output_file(), "");
    ::kill(held.pid(), signal_number);
    const auto result = held.finish();
    // A sanitizer's own handler, found at the start, reports the signals it
    // handles after the clean-up, and ends the run itself.
    const bool sanitizer_handles =
        test::sanitized_build() &&
        (signal_number == SIGSEGV || signal_number == SIGBUS || signal_number == SIGFPE);
    if (sanitizer_handles) {
        EXPECT_NE(result.err.find("AddressSanitizer"), std::string::npos) << result.err;
    } else {
        EXPECT_EQ(result.status, 128 + signal_number);
        EXPECT_EQ(result.err, working("m.mtx"));
    }
    auto left = std::map<std::string, std::string>{{"m.mtx", "<fifo>"}};
    if (pct_existed)
        left["m.pct"] = earlier;
    EXPECT_EQ(test::snapshot(dir.path()), left);
}

TEST_P(EitherWay, AnInterruptRemovesTheNewFileAndEndsTheRunBySignal) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        for (const bool pct_existed : {false, true})
            expect_signal_cleans_up(signal_number, pct_existed, named_temporary());
}

TEST(Replacement, EverySignalThatEndsTheRunRemovesTheNamedTemporaryFile) {
    ONLY_FOR_LINUX_PROGRAMS();
    for (const int signal_number : fatal_signals())
        expect_signal_cleans_up(signal_number, false, true);
}

// A signal that comes the moment a file made without a name takes its
// temporary name, before the record of that name: held back until the
// report has taken the old one's place, it then ends the run, and no
// temporary file is left. A new report, linked under its own name at once,
// is kept.
TEST(Replacement, ASignalAsTheTemporaryNameIsMadeWaitsUntilTheNameHasChanged) {
    ONLY_FOR_LINUX_PROGRAMS();
    for (const bool pct_existed : {true, false}) {
        SCOPED_TRACE(pct_existed ? "replacing" : "new");
        test::ScratchDir dir;
        std::map<std::string, std::string> before = {{"m.mtx", example}};
        if (pct_existed)
            before["m.pct"] = earlier;
        test::write_files(dir.path(), before);
        const auto result = test::launch(test::fault_program(
            dir.path(), {"m.mtx"}, {{"ROWSHARE_SIGNAL_AFTER_LINK", std::to_string(SIGTERM)}}));
        EXPECT_EQ(result.status, 128 + SIGTERM);
        EXPECT_EQ(result.err, working("m.mtx"));
        EXPECT_EQ(result.out, pct_existed ? replacing("m.pct") : "");
        auto after = before;
        after["m.pct"] = example_report;
        EXPECT_EQ(test::snapshot(dir.path()), after);
    }
}

// Where the directory of the files is renamed while the run goes on, and a
// link to another directory may take its name.
TEST_P(EitherWay, ADirectorySwappedDuringTheRunChangesNothing) {
    const std::string filler(3'000, 'n');
    for (const bool before_check : {true, false}) {
        for (const bool link : {true, false}) {
            for (const bool pct_existed : {false, true}) {
                SCOPED_TRACE(std::string(before_check ? "before the check" : "while writing") +
                             (link ? ", a link put in its place" : ", renamed") +
                             (pct_existed ? ", replacing" : ", new"));
                test::ScratchDir dir;
                fs::create_directory(dir / "work");
                fs::create_directory(dir / "private");
                test::write_file(dir / "private/x.pct", "a private report");
                fs::permissions(dir / "private/x.pct", fs::perms(0600), fs::perm_options::replace);
                fs::permissions(dir / "private", fs::perms(0700), fs::perm_options::replace);
                if (pct_existed)
                    test::write_file(dir / "work/x.pct", earlier);
                const auto swap = [&] {
                    fs::rename(dir / "work", dir / "moved");
                    if (link)
                        fs::create_directory_symlink("private", dir / "work");
                };
                test::HeldRun held(dir.path(), "work/x.mtx",
                                   tool(dir.path(), {"work/x.mtx"}, named_temporary()));
                // The program has opened the directory, then the FIFO in it.
                if (before_check)
                    swap();
                held.feed(example + filler);
                if (!before_check) {
                    ASSERT_NE(held.wait_for_output_file(), "");
                    swap();
                }
                const auto result = held.finish();
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.err, working("work/x.mtx") + "\n");
                EXPECT_EQ(result.out, pct_existed ? replacing("work/x.pct") : "");
                auto left = std::map<std::string, std::string>{
                    {"moved", "<dir>"},
                    {"moved/x.mtx", "<fifo>"},
                    {"moved/x.pct", test::example_report_going_on_with(filler)},
                    {"private", "<dir>"},
                    {"private/x.pct", "a private report"}};
                if (link)
                    left["work"] = "-> private";
                EXPECT_EQ(test::snapshot(dir.path()), left);
                EXPECT_EQ(test::mode_of(dir / "private/x.pct"), 0600u);
            }
        }
    }
}

// An entry that takes the name while the new file is written is warned of,
// then examined as the first would have been: a FIFO, or a file the running
// user may not write, is left alone.
TEST_P(EitherWay, AnEntryThatAppearsAfterTheCheckIsExaminedAsTheFirstWouldBe) {
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a file the running user may not write");
        test::ScratchDir dir;
        fs::permissions(dir.path(), fs::perms(0777), fs::perm_options::replace);
        auto launch = tool(dir.path(), {"m.mtx"}, named_temporary());
        // Root may write anything: it runs the tool as another user.
        test::ScratchDir programs;
        if (test::running_as_root())
            test::run_as(launch, test::nobody, programs);
        test::HeldRun held(dir.path(), "m.mtx", launch);
        held.feed(example);
        ASSERT_NE(held.wait_for_output_file(), "");
        if (fifo) {
            ASSERT_EQ(::mkfifo((dir / "m.pct").c_str(), 0666), 0);
        } else {
            test::write_file(dir / "m.pct", earlier);
            fs::permissions(dir / "m.pct", fs::perms(0400), fs::perm_options::replace);
        }
        const auto result = held.finish();
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, replacing("m.pct"));
        const std::string reason = fifo ? "Not a regular file" : "Permission denied";
        EXPECT_EQ(result.err, working("m.mtx") + test::cannot_write("m.pct", "m.mtx", reason) +
                                  test::continue_notice + "\n");
        EXPECT_EQ(test::snapshot(dir.path()),
                  (std::map<std::string, std::string>{{"m.mtx", "<fifo>"},
                                                      {"m.pct", fifo ? "<fifo>" : earlier}}));
    }
}

// A default ACL of the directory gives the new file what it gives any new
// file there, also where the file is first written under a temporary name;

// An entry that takes the place of the one examined while the new file is
// written is examined in its turn just before the rename: a FIFO, or a file
// the running user may not write, is left alone; anybody else's file is
// replaced by a file made as any new file is, not one with the first file's
// mode.
TEST_P(EitherWay, AnEntryThatReplacesTheExaminedOneIsExaminedInItsTurn) {
    enum class Late { fifo, unwritable, foreign };
    for (const Late late : {Late::fifo, Late::unwritable, Late::foreign}) {
        SCOPED_TRACE(late == Late::fifo         ? "a FIFO"
                     : late == Late::unwritable ? "a file the running user may not write"
                                                : "another user's file");
        if (late == Late::foreign && !test::running_as_root())
            continue; // only root can make another user's file here
        test::ScratchDir dir;
        fs::permissions(dir.path(), fs::perms(0777), fs::perm_options::replace);
        auto launch = tool(dir.path(), {"m.mtx"}, named_temporary());
        test::ScratchDir programs;
        // The first entry is the running user's own, mode 0600: it would give
        // the new file that mode. Root runs the tool as another user but for
        // the foreign case, where root's own file meets nobody's.
        test::write_file(dir / "m.pct", earlier);
        fs::permissions(dir / "m.pct", fs::perms(0600), fs::perm_options::replace);
        if (test::running_as_root() && late != Late::foreign) {
            test::run_as(launch, test::nobody, programs);
            ASSERT_EQ(::chown((dir / "m.pct").c_str(), test::nobody.user, test::nobody.group), 0);
        }
        launch.umask = 022;
        test::HeldRun held(dir.path(), "m.mtx", launch);
        held.feed(example);
        ASSERT_NE(held.wait_for_output_file(), "");
        const fs::path swapped = dir / "swapped";
        if (late == Late::fifo) {
            ASSERT_EQ(::mkfifo(swapped.c_str(), 0666), 0);
        } else {
            test::write_file(swapped, "another file");
            fs::permissions(swapped, fs::perms(0444), fs::perm_options::replace);
            if (late == Late::foreign) {
                ASSERT_EQ(::chown(swapped.c_str(), test::nobody.user, test::nobody.group), 0);
            }
        }
        fs::rename(swapped, dir / "m.pct");
        const auto result = held.finish();
        EXPECT_EQ(result.out, replacing("m.pct"));
        if (late == Late::foreign) {
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.err, working("m.mtx") + "\n");
            EXPECT_EQ(test::snapshot(dir.path()),
                      (std::map<std::string, std::string>{{"m.mtx", "<fifo>"},
                                                          {"m.pct", example_report}}));
            EXPECT_EQ(test::mode_of(dir / "m.pct"), 0644u);
            EXPECT_EQ(status_of(dir / "m.pct").st_uid, 0u);
            continue;
        }
        EXPECT_EQ(result.status, 1);
        const std::string reason = late == Late::fifo ? "Not a regular file" : "Permission denied";
        EXPECT_EQ(result.err, working("m.mtx") + test::cannot_write("m.pct", "m.mtx", reason) +
                                  test::continue_notice + "\n");
        EXPECT_EQ(
            test::snapshot(dir.path()),
            (std::map<std::string, std::string>{
                {"m.mtx", "<fifo>"}, {"m.pct", late == Late::fifo ? "<fifo>" : "another file"}}));
    }
}
// and while it is written, nobody the ACL names may open it.
TEST_P(EitherWay, ANewFileGetsWhatTheDirectorysDefaultAclGivesAnyNewFile) {
    // As setfacl -d -m u::rw,g::r,o::- would set it, and with user 4321 named.
    for (const std::string& inherited : {acl_of(6, 0, 4, 0, 0), acl_of(6, 7, 4, 7, 0)}) {
        const bool names_a_user = inherited == acl_of(6, 7, 4, 7, 0);
        SCOPED_TRACE(names_a_user ? "a default ACL naming a user"
                                  : "a default ACL of three entries");
        test::ScratchDir dir;
        std::string blob = inherited;
        if (!names_a_user) // three entries: the user and the mask go
            blob = blob.substr(0, 12) + blob.substr(20, 8) + blob.substr(36, 8);
        if (!set_attribute(dir.path(), "system.posix_acl_default", blob))
            GTEST_SKIP() << "this file system keeps no ACL";
        // What creating a file there gives it.
        const int made = ::open((dir / "reference").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        ASSERT_GE(made, 0);
        ::close(made);

        test::HeldRun held(dir.path(), "m.mtx", tool(dir.path(), {"m.mtx"}, named_temporary()));
        held.feed(example);
        ASSERT_NE(held.wait_for_output_file(), "");
        for (const auto& name : test::entries_other_than(dir.path(), {"m.mtx", "reference"}))
            EXPECT_EQ(test::mode_of(dir / name) & 077, 0u) << name;
        const auto result = held.finish();
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
        EXPECT_EQ(test::mode_of(dir / "m.pct"), test::mode_of(dir / "reference"));
        EXPECT_EQ(attribute(dir / "m.pct", acl_name), attribute(dir / "reference", acl_name));
        EXPECT_EQ(test::mode_of(dir / "m.pct"), names_a_user ? 0660u : 0640u);
    }
}

// The directory is held as a path, which needs no right to read it.
TEST_P(EitherWay, ADirectoryThatMayNotBeReadIsWorkedInAsAnyOther) {
    test::ScratchDir dir;
    fs::create_directory(dir / "work");
    test::write_files(dir / "work", {{"a.mtx", example}, {"b.mtx", example}, {"b.pct", earlier}});
    fs::permissions(dir / "work", fs::perms(0311), fs::perm_options::replace);
    const auto result =
        test::launch(tool(dir.path(), {"work/a.mtx", "work/b.mtx"}, named_temporary()));
    fs::permissions(dir / "work", fs::perms(0755), fs::perm_options::replace);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, working("work/a.mtx") + working("work/b.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("work/b.pct"));
    EXPECT_EQ(test::snapshot(dir / "work"),
              (std::map<std::string, std::string>{{"a.mtx", example},
                                                  {"a.pct", example_report},
                                                  {"b.mtx", example},
                                                  {"b.pct", example_report}}));
}

// A file of the user's own that had no ACL gets none from the directory's
// default ACL, which would open it to the user the ACL names.
TEST_P(EitherWay, AReplacedFileWithoutAclTakesNoneFromTheDirectory) {
    test::ScratchDir dir;
    test::write_files(dir.path(), {{"m.mtx", example}, {"m.pct", earlier}});
    ASSERT_EQ(::chmod((dir / "m.pct").c_str(), 0640), 0);
    if (!set_attribute(dir.path(), "system.posix_acl_default", acl_of(6, 7, 4, 7, 0)))
        GTEST_SKIP() << "this file system keeps no ACL";
    ASSERT_EQ(attribute(dir / "m.pct", acl_name), std::nullopt);
    const auto result = test::launch(tool(dir.path(), {"m.mtx"}, named_temporary()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
    EXPECT_EQ(attribute(dir / "m.pct", acl_name), std::nullopt);
    EXPECT_EQ(test::mode_of(dir / "m.pct"), 0640u);
}

// A directory path so long that the percentage file's own path just fits.
TEST_P(EitherWay, APercentageFileThatCanBeCreatedCanBeReplaced) {
    test::ScratchDir dir;
    fs::path deep = dir.path();
    constexpr std::size_t length = 4075;
    while (deep.string().size() + 1 + 200 + 1 + 20 <= length)
        deep /= std::string(200, 'd');
    deep /= std::string(length - deep.string().size() - 1, 'e');
    ASSERT_EQ(deep.string().size(), length);
    fs::create_directories(deep);
    test::write_file(deep / "a.mtx", example);
    const std::string matrix = (deep / "a.mtx").string();
    const std::string pct = (deep / "a.pct").string();
    for (const bool pct_existed : {false, true}) {
        SCOPED_TRACE(pct_existed ? "replacing" : "new");
        const auto result = test::launch(tool(dir.path(), {matrix}, named_temporary()));
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, working(matrix) + "\n");
        EXPECT_EQ(result.out, pct_existed ? replacing(pct) : "");
        EXPECT_EQ(test::read_file(deep / "a.pct"), example_report);
        EXPECT_EQ(test::entries_other_than(deep, {"a.mtx", "a.pct"}), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Ways, EitherWay, testing::Values(false, true), way_name);

TEST(Replacement, ASignalIgnoredAtTheStartStaysIgnored) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.pct", earlier);
    auto launch = tool(dir.path(), {"m.mtx"}, true);
    launch.ignored_signals = {SIGINT, SIGHUP};
    test::HeldRun held(dir.path(), "m.mtx", launch);
    held.feed(example);
    ASSERT_NE(held.wait_for_output_file(), "");
    ::kill(held.pid(), SIGINT);
    ::kill(held.pid(), SIGHUP);
    const auto result = held.finish();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
}

TEST(Replacement, TheEntryReplacedIsNeverOpened) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "m.pct", earlier);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (dir / "m.pct").c_str(), IN_OPEN | IN_MODIFY), 0);
    const auto result = test::run_binary(dir.path(), {"m.mtx"});
    alignas(inotify_event) char events[4096];
    const ssize_t size = ::read(watch, events, sizeof events);
    ::close(watch);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
    // The watch ends with the old file, which is no more.
    for (ssize_t at = 0; at < size;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        EXPECT_EQ(event->mask & (IN_OPEN | IN_MODIFY), 0u) << "the old file was opened";
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
    }
}

TEST(Replacement, AFileThatMayBeWrittenButNotReadIsReplaced) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    const fs::path pct = dir / "m.pct";
    test::write_file(pct, earlier);
    const bool has_attribute = set_attribute(pct, "user.origin", "survey 7");
    ASSERT_EQ(::chmod(pct.c_str(), 0222), 0);
    const auto result = test::run_binary(dir.path(), {"m.mtx"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(test::mode_of(pct), 0222u);
    // Its attribute cannot be read but by root: then it is not copied.
    if (has_attribute) {
        EXPECT_EQ(attribute(pct, "user.origin").has_value(), test::running_as_root());
    }
    ASSERT_EQ(::chmod(pct.c_str(), 0644), 0);
    EXPECT_EQ(test::read_file(pct), example_report);
}

// Sets (or, when `on` is false, clears) the inode flags `flags` of the file at
// `path`, as chattr does; false where the file system or the user cannot.
bool set_inode_flags(const fs::path& path, int flags, bool on) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int now = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &now) == 0;
    if (done) {
        now = on ? now | flags : now & ~flags;
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &now) == 0;
    }
    ::close(descriptor);
    return done;
}

// Write permission is not all a replacement needs: an append-only or
// immutable file, and in a sticky directory another user's file, cannot be
// replaced. The run warns, as for any entry, then says why it failed; the
// file is left as it was and nothing else is left behind.
TEST(Replacement, AFileTheSystemKeepsFromBeingReplacedIsLeftAsItWas) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (!test::running_as_root())
        GTEST_SKIP() << "inode flags and other users' files need root";
    enum class Kept { append_only, immutable, sticky_directory };
    for (const Kept kept : {Kept::append_only, Kept::immutable, Kept::sticky_directory}) {
        SCOPED_TRACE(kept == Kept::append_only ? "append-only"
                     : kept == Kept::immutable ? "immutable"
                                               : "another user's file in a sticky directory");
        test::ScratchDir dir;
        test::write_file(dir / "m.mtx", example);
        test::write_file(dir / "m.pct", earlier);
        fs::permissions(dir / "m.pct", fs::perms(0666), fs::perm_options::replace);
        test::Launch launch;
        launch.cwd = dir.path();
        launch.args = {"m.mtx"};
        test::ScratchDir programs;
        const int flag = kept == Kept::append_only ? FS_APPEND_FL : FS_IMMUTABLE_FL;
        if (kept == Kept::sticky_directory) {
            fs::permissions(dir.path(), fs::perms(01777), fs::perm_options::replace);
            test::run_as(launch, test::nobody, programs);
        } else if (!set_inode_flags(dir / "m.pct", flag, true)) {
            GTEST_SKIP() << "this file system keeps no inode flags";
        }
        const auto result = test::launch(launch);
        if (kept != Kept::sticky_directory) {
            ASSERT_TRUE(set_inode_flags(dir / "m.pct", flag, false));
        }
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, replacing("m.pct"));
        EXPECT_EQ(result.err, working("m.mtx") +
                                  test::cannot_write("m.pct", "m.mtx", "Operation not permitted") +
                                  test::continue_notice + "\n");
        EXPECT_EQ(test::snapshot(dir.path()),
                  (std::map<std::string, std::string>{{"m.mtx", example}, {"m.pct", earlier}}));
    }
}

TEST(Replacement, AFileWhoseAclCannotBeKeptIsNotReplaced) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "m.pct", earlier);
    if (!set_attribute(dir / "m.pct", acl_name, access_acl()))
        GTEST_SKIP() << "this file system keeps no ACL";
    const auto acl_before = attribute(dir / "m.pct", acl_name);
    auto launch = tool(dir.path(), {"m.mtx"}, false);
    launch.program = ROWSHARE_FAULT_BINARY;
    launch.environment = {{"ROWSHARE_FAIL_ACL", "1"}};
    const auto result = test::launch(launch);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, working("m.mtx") +
                              test::cannot_write("m.pct", "m.mtx", "Operation not supported") +
                              test::continue_notice + "\n");
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"m.mtx", example}, {"m.pct", earlier}}));
    EXPECT_EQ(attribute(dir / "m.pct", acl_name), acl_before);
}

TEST(Replacement, ALinkIsReplacedByANewFileOfItsOwn) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    for (const char* name : {"a.mtx", "b.mtx", "c.mtx"})
        test::write_file(dir / name, example);
    test::write_file(dir / "private", "the link's target");
    fs::permissions(dir / "private", fs::perms(0600), fs::perm_options::replace);
    fs::create_symlink("private", dir / "a.pct");
    fs::create_directory(dir / "adir");
    fs::create_symlink("adir", dir / "b.pct");
    fs::create_symlink("nowhere/c.pct", dir / "c.pct");
    const mode_t saved = ::umask(022);
    const auto result = test::run_in_process(dir.path(), {"a.mtx", "b.mtx", "c.mtx"});
    ::umask(saved);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, replacing("a.pct") + replacing("b.pct") + replacing("c.pct"));
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"a.mtx", example},
                                                  {"b.mtx", example},
                                                  {"c.mtx", example},
                                                  {"a.pct", example_report},
                                                  {"b.pct", example_report},
                                                  {"c.pct", example_report},
                                                  {"adir", "<dir>"},
                                                  {"private", "the link's target"}}));
    // A new file's mode, not the target's.
    EXPECT_EQ(test::mode_of(dir / "a.pct"), 0644u);
    EXPECT_EQ(test::mode_of(dir / "private"), 0600u);
}

TEST(Replacement, AFifoOfThePercentageFileNameIsLeftAlone) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    ASSERT_EQ(::mkfifo((dir / "m.pct").c_str(), 0644), 0);
    const auto result = test::run_binary(dir.path(), {"m.mtx"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(result.err, working("m.mtx") +
                              test::cannot_write("m.pct", "m.mtx", "Not a regular file") +
                              test::continue_notice + "\n");
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"m.mtx", example}, {"m.pct", "<fifo>"}}));
}

// Another name of the file, here that of a set-user-ID program (a link
// someone made where protected hard links are off), keeps the old file; the
// report never becomes a program.
TEST(Replacement, OtherNamesOfAReplacedFileKeepTheOldContent) {
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "program", earlier);
    ASSERT_EQ(::chmod((dir / "program").c_str(), 04755), 0);
    fs::create_hard_link(dir / "program", dir / "m.pct");
    const auto result = test::run_in_process(dir.path(), {"m.mtx"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
    EXPECT_EQ(test::mode_of(dir / "m.pct"), 0755u);
    EXPECT_EQ(test::read_file(dir / "program"), earlier);
    EXPECT_EQ(test::mode_of(dir / "program"), 04755u);
}

// An entry that never stops changing while it is examined is given up, with
// the reason, after a few looks; it is left as it is.
TEST(Replacement, AnEntryThatKeepsChangingIsLeftAlone) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    const std::map<std::string, std::string> before = {
        {"m.mtx", example}, {"m.pct", earlier}, {"other", "another run's report"}};
    test::write_files(dir.path(), before);
    // It is exchanged with the other file at every look: 8 looks leave both
    // where they were.
    const auto result = test::launch(test::fault_program(
        dir.path(), {"m.mtx"}, {{"ROWSHARE_CHANGE_DURING_EXAMINATION", "other"}}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(result.err,
              working("m.mtx") +
                  test::cannot_write("m.pct", "m.mtx", "Resource temporarily unavailable") +
                  test::continue_notice + "\n");
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Another run replaces the entry between the first look at it and the reading
// of its attributes: what the new file keeps is all of the entry there now.
TEST(Replacement, AnEntryReplacedWhileItIsExaminedIsExaminedAgain) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "m.pct", earlier);
    test::write_file(dir / "another", "another run's report");
    const bool has_attributes = set_attribute(dir / "m.pct", "user.origin", "first") &&
                                set_attribute(dir / "another", "user.origin", "second");
    ASSERT_EQ(::chmod((dir / "m.pct").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((dir / "another").c_str(), 0640), 0);
    const auto result = test::launch(test::fault_program(
        dir.path(), {"m.mtx"}, {{"ROWSHARE_SWAP_DURING_EXAMINATION", "another"}}));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, working("m.mtx") + "\n");
    EXPECT_EQ(result.out, replacing("m.pct"));
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"m.mtx", example}, {"m.pct", example_report}}));
    EXPECT_EQ(test::mode_of(dir / "m.pct"), 0640u);
    if (has_attributes) {
        EXPECT_EQ(attribute(dir / "m.pct", "user.origin"), "second");
    }
}

// Another run puts a link to a device in the matrix file's place between the
// look at its entry and its opening: the file opened is refused all the same.
TEST(Replacement, ADeviceSwappedInForTheMatrixFileIsRefused) {
    ONLY_FOR_LINUX_PROGRAMS();
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    std::filesystem::create_symlink("/dev/zero", dir / "device");
    const auto result = test::launch(
        test::fault_program(dir.path(), {"m.mtx"}, {{"ROWSHARE_SWAP_BEFORE_OPEN", "device"}}));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, test::cannot_open("m.mtx") + test::continue_notice + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"m.mtx", "-> /dev/zero"}}));
}

// Who runs the tool, in what directory, whose the matrix file and the old
// percentage file are, and what the new file's owner, group, mode and ACL must
// be; or, where `refused` names a reason, that the old file is left alone.
enum class AclAfter { none, kept, kept_without_group };

// Each case names what differs from a plain one: a run as root, umask 022,
// in a directory open to all, over root's old file of mode 0644 without an
// ACL, replaced by root's file of the same mode.
struct OwnershipCase {
    std::string name;
    std::optional<test::Credentials> as = std::nullopt; // none: root
    unsigned directory_mode = 0777;
    mode_t umask = 022;
    uid_t matrix_owner = 0;
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0644;
    std::string acl = ""; // the old file's ACL, where it has one
    uid_t new_owner = 0;
    gid_t new_group = 0;
    unsigned new_mode = 0644;
    AclAfter new_acl = AclAfter::none;
    std::string refused = ""; // the reason the replacement is refused, if it is
};

void PrintTo(const OwnershipCase& c, std::ostream* os) {
    *os << c.name;
}

// access_acl() with no rights left for the group class (its mask).
std::string access_acl_without_group_rights() {
    return acl_of(6, 4, 4, 0, 0);
}

class Ownership : public testing::TestWithParam<OwnershipCase> {};

TEST_P(Ownership, OnlyOwnFilesGiveTheirAttributes) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (!test::running_as_root())
        GTEST_SKIP() << "files of other owners and runs as other users need root";
    const OwnershipCase& c = GetParam();
    test::ScratchDir dir;
    fs::permissions(dir.path(), fs::perms(c.directory_mode), fs::perm_options::replace);
    test::write_file(dir / "m.mtx", example);
    ASSERT_EQ(::chown((dir / "m.mtx").c_str(), c.matrix_owner, c.matrix_owner), 0);
    const fs::path pct = dir / "m.pct";
    test::write_file(pct, earlier);
    ASSERT_EQ(::chown(pct.c_str(), c.owner, c.group), 0);
    const bool has_acl = !c.acl.empty() && set_attribute(pct, acl_name, c.acl);
    ASSERT_EQ(::chmod(pct.c_str(), c.mode), 0);
    const auto acl_before = attribute(pct, acl_name);
    auto launch = tool(dir.path(), {"m.mtx"}, false);
    launch.umask = c.umask;
    test::ScratchDir programs;
    if (c.as)
        test::run_as(launch, *c.as, programs);
    const auto result = test::launch(launch);
    EXPECT_EQ(result.out, replacing("m.pct"));
    const struct stat status = status_of(pct);
    if (!c.refused.empty()) {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, working("m.mtx") + test::cannot_write("m.pct", "m.mtx", c.refused) +
                                  test::continue_notice + "\n");
        EXPECT_EQ(test::snapshot(dir.path()),
                  (std::map<std::string, std::string>{{"m.mtx", example}, {"m.pct", earlier}}));
        EXPECT_EQ(status.st_uid, c.owner);
        EXPECT_EQ(status.st_mode & 07777, c.mode);
        return;
    }
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::snapshot(dir.path()),
              (std::map<std::string, std::string>{{"m.mtx", example}, {"m.pct", example_report}}));
    EXPECT_EQ(status.st_uid, c.new_owner);
    EXPECT_EQ(status.st_gid, c.new_group);
    EXPECT_EQ(status.st_mode & 07777, c.new_mode);
    if (c.new_acl == AclAfter::none) {
        EXPECT_EQ(attribute(pct, acl_name), std::nullopt);
    } else if (has_acl) {
        EXPECT_EQ(attribute(pct, acl_name),
                  c.new_acl == AclAfter::kept ? acl_before : access_acl_without_group_rights());
    }
}

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
constexpr gid_t shared_group = 4321;
constexpr uid_t someone = 1;

INSTANTIATE_TEST_SUITE_P(Owners, Ownership,
                         testing::Values(
                             // The old file is the running user's own, or for root its matrix
                             // file owner's: all but the set-ID bits are kept.
                             OwnershipCase{.name = "RootsOwnSetIdFileLosesItsSetIdBitsOnly",
                                           .directory_mode = 0755,
                                           .mode = 06755,
                                           .new_mode = 0755},
                             OwnershipCase{.name = "RootKeepsWhatTheMatrixOwnerGaveIt",
                                           .umask = 077,
                                           .matrix_owner = nobody,
                                           .owner = nobody,
                                           .group = nogroup,
                                           .mode = 0640,
                                           .acl = access_acl(),
                                           .new_owner = nobody,
                                           .new_group = nogroup,
                                           .new_mode = 0640,
                                           .new_acl = AclAfter::kept},
                             OwnershipCase{.name = "AUserKeepsWhatItGaveItsOwnFile",
                                           .as = test::Credentials{nobody, nogroup, {}},
                                           .umask = 077,
                                           .matrix_owner = nobody,
                                           .owner = nobody,
                                           .group = nogroup,
                                           .mode = 06750,
                                           .acl = access_acl(),
                                           .new_owner = nobody,
                                           .new_group = nogroup,
                                           .new_mode = 0750,
                                           .new_acl = AclAfter::kept},
                             OwnershipCase{.name = "AUserWhoLeftTheGroupGivesItNoRights",
                                           .as = test::Credentials{nobody, nogroup, {}},
                                           .matrix_owner = nobody,
                                           .owner = nobody,
                                           .group = shared_group,
                                           .mode = 0660,
                                           .acl = access_acl(),
                                           .new_owner = nobody,
                                           .new_group = nogroup,
                                           .new_mode = 0600,
                                           .new_acl = AclAfter::kept_without_group},
                             // Anybody else's file decides nothing: the new file is made as any
                             // new file is, by the running user's umask.
                             OwnershipCase{.name = "RootTakesNothingFromAnotherUser",
                                           .directory_mode = 01777,
                                           .umask = 077,
                                           .owner = nobody,
                                           .group = nogroup,
                                           .mode = 0666,
                                           .acl = open_access_acl(),
                                           .new_mode = 0600},
                             OwnershipCase{.name = "AGroupMemberTakesNothingFromAnotherUser",
                                           .as = test::Credentials{nobody, nogroup, {shared_group}},
                                           .matrix_owner = nobody,
                                           .owner = someone,
                                           .group = shared_group,
                                           .mode = 02660,
                                           .acl = open_access_acl(),
                                           .new_owner = nobody,
                                           .new_group = nogroup},
                             OwnershipCase{.name = "AUserTakesNothingFromAFileOpenToAll",
                                           .as = test::Credentials{nobody, nogroup, {}},
                                           .matrix_owner = nobody,
                                           .owner = someone,
                                           .group = someone,
                                           .mode = 06777,
                                           .acl = open_access_acl(),
                                           .new_owner = nobody,
                                           .new_group = nogroup},
                             OwnershipCase{.name = "AUserCannotReplaceAnotherUsersWhenSticky",
                                           .as = test::Credentials{nobody, nogroup, {}},
                                           .directory_mode = 01777,
                                           .matrix_owner = nobody,
                                           .owner = someone,
                                           .group = someone,
                                           .mode = 0666,
                                           .new_owner = someone,
                                           .new_group = someone,
                                           .new_mode = 0666,
                                           .refused = "Operation not permitted"}),
                         test::NamedByField());

} // namespace
