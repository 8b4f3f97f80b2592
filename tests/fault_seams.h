// Faults of the system's calls, injected into the fault program at link time:
// on POSIX systems the calls are wrapped (the linker's --wrap), on Windows
// their import pointers are the fault program's own, so that the tool itself
// holds no switch for them. Each switch is an environment
// variable read once at the start:
//   ROWSHARE_NO_UNNAMED_FILES=1  files are never made without a name, as on
//                                file systems that cannot make them
//   ROWSHARE_FAIL_ACL=1          putting an ACL on a new file fails (ENOTSUP)
//   ROWSHARE_FAIL_READ=N         the Nth read (read or pread) fails with EIO;
//                                likewise
//   ROWSHARE_FAIL_FSYNC=N        ... the Nth fsync,
//   ROWSHARE_FAIL_LINK=N         ... the Nth linkat,
//   ROWSHARE_FAIL_RENAME=N       ... the Nth renameat or renameat2,
//   ROWSHARE_FAIL_CLOSE=N        ... the Nth close of a file open for writing
//                                (which is closed all the same)
//   ROWSHARE_OVERFLOW_STACK_AT_READ=N  the Nth read overflows the stack
//   ROWSHARE_SIGNAL_AFTER_LINK=S  every linkat that succeeds sends signal S
//                                to the process before it returns
//   ROWSHARE_SWAP_DURING_EXAMINATION=PATH  the first listing of an entry's
//                                attributes renames PATH over that entry
//                                first, as another run replacing it would
//   ROWSHARE_CHANGE_DURING_EXAMINATION=PATH  every listing of an entry's
//                                attributes first exchanges PATH and the
//                                entry, which so never stays the same
//   ROWSHARE_SWAP_BEFORE_OPEN=PATH  the first open of a matrix file renames
//                                PATH over the entry it opens first
//   ROWSHARE_CHROOT=DIR          before the tool starts, DIR becomes the root
//   ROWSHARE_BECOME=ID           then user and group ID (no other groups)
// On Windows: ROWSHARE_FAIL_READ, _FSYNC (FlushFileBuffers), _RENAME
// (MoveFileExW or ReplaceFileW) and _CLOSE (fault_seams_windows.cpp).
#pragma once

#include <cstdlib>

namespace test {

void set_up_system_faults();

// A call that fails once, at its Nth time (never when N is 0), N the value of
// an environment variable.
class Countdown {
  public:
    void set(const char* variable) {
        if (const char* value = std::getenv(variable))
            left_ = std::atol(value);
    }
    bool fails_now() { return left_ > 0 && --left_ == 0; }

  private:
    long left_ = 0;
};

} // namespace test
