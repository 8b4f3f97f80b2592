#include "refusal.h"

#include "failure_reason.h"
#include "message.h"

namespace rowshare {

void Refusal::start(std::string_view file_name) {
    messages_.str({});
    messages_.clear();
    details_.start(file_name);
}

void Refusal::replace_with_read_failure(std::string_view file_name, int error) {
    messages_.str({});
    messages_.clear();
    write_message(messages_, {"\nERROR: Cannot read matrix file: ", file_name, " (",
                              failure_reason(error), ")"});
    details_.drop_lines();
}

void Refusal::write(std::ostream& err) const {
    const std::string_view said = messages_.view();
    if (!said.empty())
        write_message(err, {said});
    details_.write(err);
}

} // namespace rowshare
