// The system calls of the fault program on Windows: the program's own calls
// of a DLL's function go through its import pointer (__imp_NAME), which this
// file defines in place of the import library's, pointing at a stand-in that
// fails where a switch of fault_seams.h asks for it and otherwise calls the
// DLL's own function. The switches here: ROWSHARE_FAIL_READ, _FSYNC (the Nth
// FlushFileBuffers), _RENAME (the Nth MoveFileExW or ReplaceFileW) and _CLOSE
// (the Nth close of a file opened for writing); each fails with
// ERROR_IO_DEVICE, which the tool reports as an input/output error.
#include "fault_seams.h"

#include <cstdlib>
#include <io.h>
#include <windows.h>

namespace {

test::Countdown read_fails, fsync_fails, rename_fails, close_fails;

// The DLL's own function `name`.
template <typename Function> Function real(const char* dll, const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void (*)()>(::GetProcAddress(::GetModuleHandleA(dll), name)));
}

BOOL fail() {
    ::SetLastError(ERROR_IO_DEVICE);
    return FALSE;
}

// The handles the program opened for writing, so that only their closes fail.
constexpr int most_written = 64;
HANDLE written[most_written];

void remember_written(HANDLE handle) {
    for (HANDLE& slot : written) {
        if (slot == nullptr) {
            slot = handle;
            return;
        }
    }
}

bool forget_written(HANDLE handle) {
    for (HANDLE& slot : written) {
        if (slot == handle) {
            slot = nullptr;
            return true;
        }
    }
    return false;
}

BOOL WINAPI read_file(HANDLE file, LPVOID into, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    static const auto call = real<decltype(&::ReadFile)>("kernel32.dll", "ReadFile");
    return read_fails.fails_now() ? fail() : call(file, into, size, got, overlapped);
}

BOOL WINAPI flush_file_buffers(HANDLE file) {
    static const auto call =
        real<decltype(&::FlushFileBuffers)>("kernel32.dll", "FlushFileBuffers");
    return fsync_fails.fails_now() ? fail() : call(file);
}

BOOL WINAPI move_file_ex(LPCWSTR from, LPCWSTR to, DWORD flags) {
    static const auto call = real<decltype(&::MoveFileExW)>("kernel32.dll", "MoveFileExW");
    return rename_fails.fails_now() ? fail() : call(from, to, flags);
}

BOOL WINAPI replace_file(LPCWSTR replaced, LPCWSTR replacement, LPCWSTR backup, DWORD flags,
                         LPVOID exclude, LPVOID reserved) {
    static const auto call = real<decltype(&::ReplaceFileW)>("kernel32.dll", "ReplaceFileW");
    return rename_fails.fails_now() ? fail()
                                    : call(replaced, replacement, backup, flags, exclude, reserved);
}

HANDLE WINAPI create_file(LPCWSTR path, DWORD access, DWORD sharing, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD attributes, HANDLE model) {
    static const auto call = real<decltype(&::CreateFileW)>("kernel32.dll", "CreateFileW");
    const HANDLE opened = call(path, access, sharing, security, disposition, attributes, model);
    if (opened != INVALID_HANDLE_VALUE && (access & GENERIC_WRITE) != 0)
        remember_written(opened);
    return opened;
}

int __cdecl close_descriptor(int descriptor) {
    static const auto call = real<int(__cdecl*)(int)>("msvcrt.dll", "_close");
    const bool for_writing = forget_written(reinterpret_cast<HANDLE>(::_get_osfhandle(descriptor)));
    const int closed = call(descriptor);
    if (closed == 0 && for_writing && close_fails.fails_now()) {
        errno = EIO;
        return -1;
    }
    return closed;
}

} // namespace

extern "C" {
// The import pointers through which the program's calls go.
decltype(&::ReadFile) __imp_ReadFile = &read_file;
decltype(&::FlushFileBuffers) __imp_FlushFileBuffers = &flush_file_buffers;
decltype(&::MoveFileExW) __imp_MoveFileExW = &move_file_ex;
decltype(&::ReplaceFileW) __imp_ReplaceFileW = &replace_file;
decltype(&::CreateFileW) __imp_CreateFileW = &create_file;
int(__cdecl* __imp__close)(int) = &close_descriptor;
}

namespace test {

void set_up_system_faults() {
    read_fails.set("ROWSHARE_FAIL_READ");
    fsync_fails.set("ROWSHARE_FAIL_FSYNC");
    rename_fails.set("ROWSHARE_FAIL_RENAME");
    close_fails.set("ROWSHARE_FAIL_CLOSE");
}

} // namespace test
