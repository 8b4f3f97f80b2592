// The clean-up on Windows: the console's control handler, which runs in a
// thread of its own, deletes the recorded temporary file on Ctrl-C,
// Ctrl-Break, the closing of the console, log-off and shut-down; the file
// goes once the process, ending, closes it. A lock makes a name and its
// record come and go as one step.
#include "temporary_cleanup.h"

#include <array>
#include <windows.h>

#include "directory.h"
#include "windows_support.h"

namespace rowshare {

namespace {

std::array<wchar_t, 32768> named_temporary;
bool temporary_is_named = false;
SRWLOCK temporary_lock = SRWLOCK_INIT;
int held_depth = 0; // only the program's own thread holds it

class Locked {
  public:
    Locked() { ::AcquireSRWLockExclusive(&temporary_lock); }
    ~Locked() { ::ReleaseSRWLockExclusive(&temporary_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
};

BOOL WINAPI remove_temporary_on_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT || event == CTRL_CLOSE_EVENT ||
        event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        const Locked locked;
        if (temporary_is_named)
            ::DeleteFileW(named_temporary.data());
        temporary_is_named = false;
    }
    return FALSE; // the default handler then ends the process
}

} // namespace

void remove_temporary_file_on_fatal_signals() {
    ::SetConsoleCtrlHandler(&remove_temporary_on_event, TRUE);
}

TemporaryNameChange::TemporaryNameChange() {
    if (held_depth++ == 0)
        ::AcquireSRWLockExclusive(&temporary_lock);
}

TemporaryNameChange::~TemporaryNameChange() {
    if (--held_depth == 0)
        ::ReleaseSRWLockExclusive(&temporary_lock);
}

// The whole path, as the directory's path and the name, which is plain ASCII.
void record_named_temporary(const Directory& directory, std::string_view name) {
    const std::wstring& path = whole_path_of(directory);
    std::size_t length = path.copy(named_temporary.data(), named_temporary.size() - 2);
    if (length > 0 && named_temporary[length - 1] != L'\\')
        named_temporary[length++] = L'\\';
    for (const char c : name)
        if (length + 1 < named_temporary.size())
            named_temporary[length++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
    named_temporary[length] = L'\0';
    temporary_is_named = true;
}

void record_temporary_gone() {
    temporary_is_named = false;
}

// Commits run one at a time on Windows, in the program's own thread: one
// record serves.
void use_temporary_record(int) {}

void hold_run_ending_signals() {}

} // namespace rowshare
