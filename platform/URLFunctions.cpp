#include "platform/URLFunctions.h"

#include <strings.h>

#include <cstring>

#include "core/ConsoleOutput.h"
#include "io/File.h"
#include "io/FileSandbox.h"
#include "os/shell32/ShellExecute.h"
#include "platform/PlatformHooks.h"
#include "script/Error.h"
#include "script/RValue.h"

namespace {

bool Wallpaper(const char* name) {
    if (g_PlatformHooks.liveWallpaper && g_PlatformHooks.liveWallpaper()) {
        Error_Raise("Error :: %s invalid in a Live Wallpaper\n", name);
        return true;
    }
    return false;
}

// The file and javascript schemes are refused however they are written: a browser reads the scheme after
// dropping leading spaces and control characters and every tab and line break, and "file:" opens a local file
// with or without slashes after it.
bool RefusedScheme(const std::string& url) {
    std::string scheme;
    size_t i = 0;
    while (i < url.size() && static_cast<unsigned char>(url[i]) <= ' ') ++i;
    for (; i < url.size() && scheme.size() < 11; ++i)
        if (url[i] != '\t' && url[i] != '\n' && url[i] != '\r') scheme += url[i];
    return strncasecmp(scheme.c_str(), "file:", 5) == 0 || strncasecmp(scheme.c_str(), "javascript:", 11) == 0;
}

// A path as the path of a file URL: every byte that a URL would read as something else ('#' starts a fragment,
// '?' a query, '%' an escape) or that may not stand in one (spaces, controls, bytes above 0x7f) is %-escaped,
// so that the opener finds the file whatever its name holds.
std::string FileUrlPath(const std::string& path) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const char c : path) {
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            (b != 0 && std::strchr("-._~/!$&'()*+,;=:@", c))) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

double Launch(const std::string& url) {
    const std::string cwd = GetWorkingDirectory();
    if (OS_ShellOpen(url, cwd.empty() ? nullptr : cwd.c_str()) > 32) return 0;
    g_DebugConsole.Output("OpenURL: ShellExecute failed.\n");
    return 1;
}

void UrlOpen(RValue& result, int32_t argc, RValue* args) {
    result = RValue_Real(0);
    if (argc != 1) {
        Error_Raise("Illegal argument count");
        return;
    }
    if ((args[0].kind & kRValueKindMask) != RVK_String) {
        Error_Raise("Illegal argument type");
        return;
    }
    const char* url = Arg_GetString(args, 0);
    const char* colon = std::strchr(url, ':');
    if (!colon || colon == url + 1) {
        // A file of the game: its save-area copy first, else the one in the game's folder. Paths here are
        // absolute ("/..."), so the URL is "file://" and the path, its slashes kept as they are.
        std::string path = File_GetSavePath(url);
        if (path.empty() || !File_Exists(path.c_str())) {
            path = File_GetBundlePath(url);
            if (path.empty() || !File_Exists(path.c_str())) {
                Error_Raise("Protocol missing from URL. Should start with http, https, mailto etc or reference a "
                            "saved or included file.");
                return;
            }
        }
        result = RValue_Real(Launch("file://" + FileUrlPath(path)));
        return;
    }
    // Judged as the opener will get it: "file:\\..." is a file URL once its slashes are made forward.
    const std::string normal = OpenURL_Normalise(url);
    if (RefusedScheme(normal)) {
        Error_Raise("Requested URI protocol is not supported.");
        return;
    }
    result = RValue_Real(Launch(normal));
}

}  // namespace

std::string OpenURL_Normalise(const char* url) {
    std::string s = url ? url : "";
    for (char& c : s)
        if (c == '\\') c = '/';
    size_t at = s.find("//");
    while (at != std::string::npos) {
        if (at == 0 || s[at - 1] != ':') {
            s.erase(at, 1);
            at = s.find("//", at);
        } else {
            at = s.find("//", at + 1);
        }
    }
    return s;
}

double OpenURL(const char* url) { return Launch(OpenURL_Normalise(url)); }

void F_UrlOpen(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (Wallpaper("url_open")) return;
    UrlOpen(result, argc, args);
}

void F_UrlOpenExt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (Wallpaper("url_open_ext")) return;
    UrlOpen(result, argc > 0 ? 1 : 0, args);
}

void F_UrlOpenFull(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (Wallpaper("url_open_full")) return;
    UrlOpen(result, argc > 0 ? 1 : 0, args);
}

void F_UrlGetDomain(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(&result, "localhost"); }
