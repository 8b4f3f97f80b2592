// Start here: main prepares the process and hands the command line to run()
// (rowshare.cpp), which does all the work; see the README's source layout.
#include <exception>
#include <iostream>

#include "process_start.h"
#include "rowshare.h"

#ifdef _WIN32
// The start-up code expands wildcard patterns in the arguments (rowshare
// *.mtx) before main runs, as on DOS: cmd.exe leaves them to the program.
extern "C" {
int _dowildcard = -1;
}
#endif

int main(int argc, char** argv) {
    try {
        rowshare::prepare_process();
        return rowshare::run(argc, argv, std::cerr, std::cout);
    } catch (const std::exception& error) {
        std::cerr << "\nERROR: internal error: " << error.what() << "\n";
    } catch (...) {
        std::cerr << "\nERROR: internal error\n";
    }
    // Nothing the tool expects ends here: a fault of the tool's own.
    return rowshare::status_internal_error;
}
