// The request header text that http_request makes of a header map: one "name: value" line per entry, a
// "Content-Length" entry lowering the body's length (and, in exactly that spelling, written with the length
// used), a "Cookie" entry noted, and no entry able to start a header line of its own; the connect time-out
// setting and its limits.
#include <gtest/gtest.h>
#include <strings.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ds/DS.h"
#include "ds/DSMap.h"
#include "net/HttpFunctions.h"
#include "script/RValue.h"

namespace {

std::string Headers(int32_t map, int64_t* length, bool* cookie) {
    char* text = Http_HeadersFromMap(map, length, cookie);
    std::string s = text;
    std::free(text);
    return s;
}

bool HasLine(const std::string& text, const std::string& line) {
    return ("\r\n" + text).find("\r\n" + line + "\r\n") != std::string::npos;
}

}  // namespace

TEST(HttpHeaders, ContentLengthCookieAndLineEnds) {
    struct Case {
        const char* key;
        const char* value;
        int64_t lengthBefore;
        int64_t lengthAfter;
        const char* line;
        bool cookie;
    } cases[] = {
        {"Content-Length", "3", 10, 3, "Content-Length: 3", false},
        {"Content-Length", "30", 10, 10, "Content-Length: 10", false},  // never raised above the body
        {"content-length", "4", 10, 4, "content-length: 4", false},    // other letter case: the map's own value
        {"Content-Length", "7", -1, 7, "Content-Length: 7", false},
        {"cookie", "a=1", 10, 10, "cookie: a=1", true},
        {"X-Note", "one\r\nInjected: yes", 10, 10, "X-Note: one  Injected: yes", false},
        {"X-Bad\r\nName", "v", 10, 10, "X-Bad  Name: v", false},
    };
    for (const Case& c : cases) {
        int32_t map;
        {
            DSLockGuard ds(DS_Lock());
            map = DSMap_CreateFromValues(0);
            DSMap_AddString(map, c.key, c.value);
        }
        int64_t length = c.lengthBefore;
        bool cookie = false;
        const std::string text = Headers(map, &length, &cookie);
        EXPECT_EQ(length, c.lengthAfter) << c.key;
        EXPECT_EQ(cookie, c.cookie) << c.key;
        EXPECT_TRUE(HasLine(text, c.line)) << c.key << ": " << text;
        EXPECT_EQ(text.find("\r\nInjected"), std::string::npos) << text;
        DSMap_Destroy(map);
    }
    EXPECT_EQ(Headers(-5, nullptr, nullptr), "");
}

TEST(HttpHeaders, TheConnectTimeOutIsClampedToItsLimits) {
    struct Case {
        double set;
        int32_t got;
    } cases[] = {{0, 1}, {-5, 1}, {2500, 2500}, {10000000, 600000}, {60000, 60000}, {std::nan(""), 1}};
    for (const Case& c : cases) {
        RValue result = RValue_Undefined();
        RValue arg = RValue_Real(c.set);
        F_HttpSetConnectTimeout(result, nullptr, nullptr, 1, &arg);
        F_HttpGetConnectTimeout(result, nullptr, nullptr, 0, nullptr);
        EXPECT_EQ(RValue_GetReal(&result), c.got) << c.set;
    }
}
