/*
 * Both dialogs go through Run, which turns the caller's UTF-16 fields into UTF-8 zenity arguments,
 * runs the program and converts the path it prints back to UTF-16. The caller's buffer supplies
 * the initial name and is overwritten only once a path that fits has come back.
 */
#include "os/comdlg32/CommDlg.h"

#include <string>
#include <vector>

#include "os/kernel32/OS_Process.h"
#include "os/user32/Utf16.h"

namespace {

std::string Narrow(const char16_t* text) { return text ? Utf16_ToUtf8(text) : std::string(); }

// "--file-filter=Description | *.a *.b" per pair of the zero-separated filter list.
void AddFilters(const char16_t* filter, std::vector<std::string>* args) {
    if (!filter) return;
    const char16_t* p = filter;
    // Images, zero, *.png;*.jpg, zero, zero gives "--file-filter=Images | *.png *.jpg". The empty
    // string at the end stops the loop.
    while (*p) {
        const std::u16string description(p);
        p += description.size() + 1;
        // A description with no pattern after it ends the list and is dropped.
        if (!*p) break;
        const std::u16string pattern(p);
        p += pattern.size() + 1;
        std::string patterns = Narrow(pattern.c_str());
        for (char& c : patterns)
            if (c == ';') c = ' ';
        args->push_back("--file-filter=" + Narrow(description.c_str()) + " | " + patterns);
    }
}

bool Run(OPENFILENAMEW* d, bool save) {
    if (!d || !d->lpstrFile || d->nMaxFile == 0) return false;
    const std::string program = OS_FindProgram("zenity");
    if (program.empty()) return false;
    std::vector<std::string> args = {"zenity", "--file-selection"};
    if (save) {
        args.push_back("--save");
        if (d->Flags & OFN_OVERWRITEPROMPT) args.push_back("--confirm-overwrite");
    }
    if (d->lpstrTitle) args.push_back("--title=" + Narrow(d->lpstrTitle));
    std::string name = Narrow(d->lpstrFile);
    std::string dir = Narrow(d->lpstrInitialDir);
    if (!dir.empty() && dir.back() != '/') dir += '/';
    if (!dir.empty() || !name.empty()) args.push_back("--filename=" + dir + name);
    AddFilters(d->lpstrFilter, &args);
    std::string output;
    int status = -1;
    // Failing to run the program and a nonzero exit status both return false, leaving the initial
    // name in place.
    if (OS_Process_Run(program.c_str(), args, &output, &status) != 0 || status != 0) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return false;
    const std::u16string path = Utf16_FromUtf8(output.c_str());
    // The extra one is for the terminating zero: an nMaxFile of 260 takes at most 259 UTF-16
    // units.
    if (path.size() + 1 > d->nMaxFile) return false;
    path.copy(d->lpstrFile, path.size());
    // The copy above writes no terminator, so it is added here.
    d->lpstrFile[path.size()] = 0;
    return true;
}

}  // namespace

bool GetOpenFileNameW(OPENFILENAMEW* dialog) { return Run(dialog, false); }

bool GetSaveFileNameW(OPENFILENAMEW* dialog) { return Run(dialog, true); }
