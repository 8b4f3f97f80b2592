// Names in wide characters and in bytes: every sequence of UTF-16 code units
// comes back from its bytes as it was, unpaired surrogates included, so that
// a Windows name is never turned into another.
#include <gtest/gtest.h>

#include <string>

#include "case_names.h"
#include "wide_text.h"

namespace {

struct Case {
    const char* name;
    std::u16string units;
    std::string bytes;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class WideText : public testing::TestWithParam<Case> {};

TEST_P(WideText, ConvertsToTheseBytesAndBack) {
    const Case& c = GetParam();
    EXPECT_EQ(rowshare::utf8_of_utf16(c.units), c.bytes);
    EXPECT_EQ(rowshare::utf16_of_utf8(c.bytes), c.units);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WideText,
    testing::Values(Case{"Ascii", u"a.mtx", "a.mtx"},
                    Case{"Accented", u"donn\u00e9es",
                         "donn\xc3\xa9"
                         "es"},
                    Case{"FullwidthSolidus", u"..\uff0fvictim", "..\xef\xbc\x8fvictim"},
                    Case{"Cjk", u"\u6570\u636e", "\xe6\x95\xb0\xe6\x8d\xae"},
                    Case{"SurrogatePair", u"\U0001f600", "\xf0\x9f\x98\x80"},
                    Case{"LoneHighSurrogate", std::u16string{u'a', char16_t(0xd83d), u'b'},
                         "a\xed\xa0\xbd"
                         "b"},
                    Case{"LoneLowSurrogate", std::u16string{char16_t(0xde00)}, "\xed\xb8\x80"},
                    Case{"HighThenHigh", std::u16string{char16_t(0xd83d), char16_t(0xd83d)},
                         "\xed\xa0\xbd\xed\xa0\xbd"}),
    test::NamedByField());

// Bytes that are no UTF-8 (from a POSIX name, say) stand for code units of
// their own values: nothing is dropped.
TEST(WideText, BytesThatAreNoUtf8StandForThemselves) {
    EXPECT_EQ(rowshare::utf16_of_utf8("a\xe9z\xc3"), (std::u16string{u'a', 0xe9, u'z', 0xc3}));
    EXPECT_EQ(rowshare::utf16_of_utf8("\xc0\xaf"), (std::u16string{0xc0, 0xaf})); // overlong '/'
    EXPECT_EQ(rowshare::utf16_of_utf8("\xf4\x90\x80\x80"),
              (std::u16string{0xf4, 0x90, 0x80, 0x80}));
}

} // namespace
