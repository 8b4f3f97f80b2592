#include "explanation.h"

#include "message.h"

namespace rowshare {

void Explanation::start(std::string_view file_name) {
    file_name_ = file_name;
    lines_.clear();
    name_line = 0;
}

void Explanation::add_line(const std::string& location, Parts text) {
    std::string line = "\n" + file_name_;
    line += location;
    line += ": ";
    for (const std::string_view part : text)
        line += part;
    lines_.push_back(std::move(line));
}

void Explanation::add(Parts text) {
    add_line("", text);
}

void Explanation::add_at_line(std::uint64_t line, Parts text) {
    add_line(":" + std::to_string(line), text);
}

void Explanation::add_at(TextPosition at, Parts text) {
    add_line(":" + std::to_string(at.line) + ":" + std::to_string(at.column), text);
}

void Explanation::write(std::ostream& err) const {
    for (const std::string& line : lines_)
        write_message(err, {line});
}

} // namespace rowshare
