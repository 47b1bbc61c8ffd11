/*
 * Derives the language and country from the first non-empty locale variable, cutting off the
 * charset and modifier before splitting at the underscore: "de_DE.UTF-8@euro" becomes "de_DE",
 * then "de" and "DE".
 */
#include "os/kernel32/OS_Locale.h"

#include <cctype>
#include <cstdlib>

namespace {

std::string UserLocale() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

}  // namespace

bool OS_GetUserLocaleInfo(int field, std::string* out) {
    if (field != LOCALE_SISO639LANGNAME && field != LOCALE_SISO3166CTRYNAME) return false;
    std::string locale = UserLocale();
    const size_t cut = locale.find_first_of(".@");
    if (cut != std::string::npos) locale.resize(cut);
    if (locale == "C" || locale == "POSIX") locale = "en_US";
    const size_t underscore = locale.find('_');
    std::string language = locale.substr(0, underscore);
    // A locale without an underscore, such as "fr", has an empty country, and the country query
    // still succeeds with "".
    std::string country = underscore == std::string::npos ? std::string() : locale.substr(underscore + 1);
    if (language.empty()) return false;
    // The cast matters because tolower and toupper are undefined for negative char values.
    for (char& c : language) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : country) c = char(std::toupper(static_cast<unsigned char>(c)));
    *out = field == LOCALE_SISO639LANGNAME ? language : country;
    return true;
}
