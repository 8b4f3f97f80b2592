/*
 * Gathers one matrix file's messages in a memory stream, reused for the next file, so that a
 * failed read can still replace them before anything reaches the error stream.
 */
#include "refusal.h"

#include "failure_reason.h"
#include "message.h"

namespace rowshare {

void Refusal::start(std::string_view file_name) {
    // str() empties the text only; clear() resets the stream's error flags.
    messages_.str({});
    messages_.clear();
    details_.start(file_name);
    mendable_ = false;
}

bool Refusal::took_read_failure(const DosTextInput& input, std::string_view file_name) {
    if (input.read_error() == 0)
        return false;
    messages_.str({});
    messages_.clear();
    write_message(messages_, {"\nERROR: Cannot read matrix file: ", file_name, " (",
                              failure_reason(input.read_error()), ")"});
    details_.drop_lines();
    mendable_ = false;
    return true;
}

void Refusal::write(std::ostream& err) const {
    const std::string_view said = messages_.view();
    if (!said.empty())
        write_message(err, {said});
    details_.write(err);
}

} // namespace rowshare
