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
#include <filesystem>
#include <optional>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

// An access ACL in the form the kernel stores it: the owner may read and
// write, user 4321 and the group may read, others nothing.
std::string access_acl() {
    struct Entry {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    };
    constexpr std::uint32_t undefined = 0xffffffff;
    const Entry entries[] = {{0x01, 6, undefined},
                             {0x02, 4, 4321},
                             {0x04, 4, undefined},
                             {0x10, 4, undefined},
                             {0x20, 0, undefined}};
    std::string acl(4, '\0');
    acl[0] = 2; // version
    for (const Entry& entry : entries)
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return acl;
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
    if (others.empty()) {
        EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
        EXPECT_EQ(test::mode_of(dir / "m.pct"), 0600u);
    }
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
    EXPECT_EQ(test::mode_of(pct), 02640u);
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

TEST_P(EitherWay, AnInterruptRemovesTheNewFileAndEndsTheRunBySignal) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        for (const bool pct_existed : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal_number)) +
                         (pct_existed ? ", replacing" : ", new"));
            test::ScratchDir dir;
            if (pct_existed)
                test::write_file(dir / "m.pct", earlier);
            test::HeldRun held(dir.path(), "m.mtx", tool(dir.path(), {"m.mtx"}, named_temporary()));
            held.feed(example + std::string(300'000, 'n'));
            ASSERT_NE(held.wait_for_output_file(), "");
            ::kill(held.pid(), signal_number);
            const auto result = held.finish();
            EXPECT_EQ(result.status, 128 + signal_number);
            auto left = std::map<std::string, std::string>{{"m.mtx", "<fifo>"}};
            if (pct_existed)
                left["m.pct"] = earlier;
            EXPECT_EQ(test::snapshot(dir.path()), left);
        }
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

TEST(Replacement, OtherNamesOfAReplacedFileKeepTheOldContent) {
    test::ScratchDir dir;
    test::write_file(dir / "m.mtx", example);
    test::write_file(dir / "m.pct", earlier);
    fs::create_hard_link(dir / "m.pct", dir / "archived.pct");
    const auto result = test::run_in_process(dir.path(), {"m.mtx"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(test::read_file(dir / "m.pct"), example_report);
    EXPECT_EQ(test::read_file(dir / "archived.pct"), earlier);
}

// Who runs the tool, what the old file's owner, group and mode are, and what
// the new file's must be.
struct OwnershipCase {
    std::string name;
    std::optional<test::Credentials> as; // none: root
    uid_t owner;
    gid_t group;
    unsigned mode;
    uid_t kept_owner;
    gid_t kept_group;
    unsigned kept_mode;
};

void PrintTo(const OwnershipCase& c, std::ostream* os) {
    *os << c.name;
}

class Ownership : public testing::TestWithParam<OwnershipCase> {};

TEST_P(Ownership, IsKeptWhereTheProcessMaySetItAndSetIdBitsGoWhereNot) {
    ONLY_FOR_LINUX_PROGRAMS();
    if (!test::running_as_root())
        GTEST_SKIP() << "files of other owners and runs as other users need root";
    const OwnershipCase& c = GetParam();
    test::ScratchDir dir;
    fs::permissions(dir.path(), fs::perms(0777), fs::perm_options::replace);
    test::write_file(dir / "m.mtx", example);
    const fs::path pct = dir / "m.pct";
    test::write_file(pct, earlier);
    ASSERT_EQ(::chown(pct.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(pct.c_str(), c.mode), 0);
    auto launch = tool(dir.path(), {"m.mtx"}, false);
    launch.as = c.as;
    // The build tree may be closed to other users: they run a copy.
    test::ScratchDir programs;
    fs::permissions(programs.path(), fs::perms(0755), fs::perm_options::replace);
    if (c.as) {
        fs::copy_file(test::program_path(launch.program), programs / "rowshare");
        launch.program = (programs / "rowshare").string();
    }
    const auto result = test::launch(launch);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(test::read_file(pct), example_report);
    const struct stat status = status_of(pct);
    EXPECT_EQ(status.st_uid, c.kept_owner);
    EXPECT_EQ(status.st_gid, c.kept_group);
    EXPECT_EQ(status.st_mode & 07777, c.kept_mode);
}

constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;
constexpr gid_t shared_group = 4321;

INSTANTIATE_TEST_SUITE_P(
    Owners, Ownership,
    testing::Values(OwnershipCase{.name = "RootReplacingAUsersSetIdFile",
                                  .as = std::nullopt,
                                  .owner = nobody,
                                  .group = nogroup,
                                  .mode = 06755,
                                  .kept_owner = nobody,
                                  .kept_group = nogroup,
                                  .kept_mode = 06755},
                    OwnershipCase{.name = "AGroupMemberReplacingASharedFile",
                                  .as = test::Credentials{nobody, nogroup, {shared_group}},
                                  .owner = 1,
                                  .group = shared_group,
                                  .mode = 02770,
                                  .kept_owner = nobody,
                                  .kept_group = shared_group,
                                  .kept_mode = 0770},
                    OwnershipCase{.name = "AnotherUserReplacingAFileOpenToAll",
                                  .as = test::Credentials{nobody, nogroup, {}},
                                  .owner = 1,
                                  .group = 1,
                                  .mode = 06777,
                                  .kept_owner = nobody,
                                  .kept_group = nogroup,
                                  .kept_mode = 0777}),
    [](const testing::TestParamInfo<OwnershipCase>& tested) { return tested.param.name; });

} // namespace
