// The text parsers and the script number reading on arbitrary texts: they must never read past the text, hang
// or reach undefined behaviour. Number text is re-read to check that it round-trips.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "script/Error.h"
#include "script/NumberFormat.h"
#include "script/TextParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // NUL-terminated copy; may hold inner NULs
    ErrorSuppressScope quiet;
    for (bool strict : {true, false}) {
        g_StrictNumberText = strict;
        double d = 0;
        int64_t i64 = 0;
        int32_t i32 = 0;
        bool b = false, failed = false;
        Text_ParseNumber(text.c_str(), &d);
        Text_ParseInt64(text.c_str(), &i64);
        Text_ParseInt32(text.c_str(), &i32);
        Text_ParseBool(text.c_str(), &b);
        Text_ToBoolChecked(text.c_str(), true, &failed);
    }
    double d = 0;
    int64_t i = 0;
    Number_ParseText(text.c_str(), size & 1, &d, &i);
    if (std::isfinite(d)) {
        char out[kNumberTextSize];
        Number_ToText(d, out);
        if (d != 0 && strtod(out, nullptr) != d) abort();  // the shortest text must read back to the same double
    }
    return 0;
}
