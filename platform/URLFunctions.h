#pragma once
// Opening URLs and files of the game in the user's default browser.
#include <string>

#include "script/Function.h"

// Opens the URL (UTF-8): backslashes become slashes and doubled slashes are collapsed, except the two after a
// scheme's ':'. 0 when the browser was started, 1 when not (the reason printed on the debug console).
double OpenURL(const char* url);
// The URL as OpenURL hands it on.
std::string OpenURL_Normalise(const char* url);

BuiltinFunction F_UrlOpen, F_UrlOpenExt, F_UrlOpenFull, F_UrlGetDomain;
