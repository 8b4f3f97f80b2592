// Messages to the console streams, each written with one write: its parts are
// joined first, so that no message is split between writes.
#pragma once

#include <initializer_list>
#include <ostream>
#include <string_view>

namespace rowshare {

void write_message(std::ostream& stream, std::initializer_list<std::string_view> parts);

} // namespace rowshare
