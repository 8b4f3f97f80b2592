// Names for parameterised test cases, so that a failing case names itself
// instead of being "/7": the name a case carries, or one made from what
// PrintTo shows of it.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace test {

// The name a case carries in its field `name`, given by hand.
struct NamedByField {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Letters and digits stay; a blank becomes "_", "-" "minus" and "." "dot";
// quotes and backslashes go; any other byte becomes "x" and its two
// hexadecimal digits. A long name is cut, and a name met before in the same
// suite (cases that print alike), gets the case's number.
struct NamedAfterPrint {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        static constexpr char hex[] = "0123456789abcdef";
        std::string name;
        for (const char c : testing::PrintToString(info.param)) {
            const auto byte = static_cast<unsigned char>(c);
            if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                (byte >= 'a' && byte <= 'z'))
                name += c;
            else if (byte == ' ')
                name += '_';
            else if (byte == '"' || byte == '\\') // quotes and escapes of the printed text
                continue;
            else if (byte == '-')
                name += "minus";
            else if (byte == '.')
                name += "dot";
            else
                name += std::string("x") + hex[byte >> 4] + hex[byte & 15];
        }
        constexpr std::size_t longest = 40;
        if (name.empty())
            name = "empty";
        // The names of the suite so far: the framework names a suite's cases
        // in order, from case 0.
        static std::set<std::string> seen;
        if (info.index == 0)
            seen.clear();
        if (name.size() > longest || !seen.insert(name).second)
            name = name.substr(0, longest) + "_" + std::to_string(info.index);
        return name;
    }
};

} // namespace test
