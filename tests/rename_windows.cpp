// For the Windows tests: renames a file or a directory as a Windows program
// would (MoveFileExW). Exits with 0 when it was renamed, 1 when the system
// refused.
#include <windows.h>

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    return ::MoveFileExA(argv[1], argv[2], 0) ? 0 : 1;
}
