// Why a matrix file is skipped: the messages its stages gave, in the order
// they gave them, and with --explain the detail lines that say where the
// fault stands. The driver writes it, then the continue notice.
#pragma once

#include <ostream>
#include <sstream>
#include <string_view>

#include "dos_text_input.h"
#include "explanation.h"

namespace rowshare {

class Refusal {
  public:
    // Memory running out while a message is kept ends the run as anywhere
    // else: the stream passes the failure on rather than keep half a message.
    Refusal() { messages_.exceptions(std::ios::badbit); }

    // A new matrix file, named `file_name` as the command line gave it:
    // nothing said yet.
    void start(std::string_view file_name);

    // Where a stage writes its messages, each as the error stream is to get
    // it.
    std::ostream& messages() { return messages_; }
    // The detail lines (--explain).
    Explanation& details() { return details_; }

    // Where a read of `input` (the matrix file `file_name`) has failed, what
    // was read is not the file: the message says so in place of everything
    // said before, and this answers true.
    bool took_read_failure(const DosTextInput& input, std::string_view file_name);

    // The file failed in its reading or its totals: --explain would say what
    // would mend it.
    void note_mendable() { mendable_ = true; }
    bool mendable() const { return mendable_; }

    // The messages, then the detail lines.
    void write(std::ostream& err) const;

  private:
    std::ostringstream messages_;
    Explanation details_;
    bool mendable_ = false;
};

} // namespace rowshare
