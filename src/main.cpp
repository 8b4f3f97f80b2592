// Start here: main prepares the process and hands the command line to run()
// (rowshare.cpp), which does all the work; see the README's source layout.
#include <exception>
#include <iostream>

#include "process_start.h"
#include "rowshare.h"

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
