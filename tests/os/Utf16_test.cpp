#include "os/user32/Utf16.h"

#include <gtest/gtest.h>

TEST(Utf16, ConvertsBothWaysAndReplacesMalformedInput) {
    struct Case {
        const char* utf8;
        std::u16string utf16;
        const char* back;  // UTF-8 of utf16
    } cases[] = {
        {"plain", u"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC", "caf\xC3\xA9 \xE2\x82\xAC"},
        {"\xF0\x9F\x8E\xAE", u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},
        {"a\xFFz", u"a\uFFFDz", "a\xEF\xBF\xBDz"},                   // a byte that starts nothing
        {"\xC3", u"\uFFFD", "\xEF\xBF\xBD"},                         // cut short by the end
        {"\xE2\x82x", u"\uFFFDx", "\xEF\xBF\xBDx"},                  // cut short by an ASCII byte
        {"\xED\xA0\x80", u"\uFFFD", "\xEF\xBF\xBD"},                 // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD", "\xEF\xBF\xBD"},             // above U+10FFFF
        {"", u"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf16_FromUtf8(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Utf16_ToUtf8(c.utf16.c_str()), c.back) << c.utf8;
    }
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(Utf16_ToUtf8(lone), "x\xEF\xBF\xBDy\xEF\xBF\xBD");
    EXPECT_EQ(Utf16_FromUtf8(nullptr), u"");
    EXPECT_EQ(Utf16_ToUtf8(nullptr), "");
}
