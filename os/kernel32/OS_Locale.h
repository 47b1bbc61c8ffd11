// The user's default locale, as the locale-information query answers it.
#pragma once

#include <string>

enum : int {
    LOCALE_SISO639LANGNAME = 0x59,   // two-letter language name ("en")
    LOCALE_SISO3166CTRYNAME = 0x5A,  // country name ("US")
};

// The field of the user's default locale (from LC_ALL, LC_MESSAGES or LANG, as "ll_CC.charset@modifier"). The
// plain C and POSIX locales answer "en" and "US". False for another field or a locale that names no language.
bool OS_GetUserLocaleInfo(int field, std::string* out);
