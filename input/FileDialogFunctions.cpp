/*
 * Shows the Windows open and save file dialogs for four script functions and returns the chosen
 * path as UTF-8, or an empty string. Each script function goes through Dialog, which reads the
 * arguments, calls FileDialog_Open or FileDialog_Save, and adds a chosen path to the sandbox's
 * read or write list. Both of those end in Show, which fills in the dialog structure and waits for
 * the user.
 */
#include "input/FileDialogFunctions.h"

#include <algorithm>
#include <cstring>

#include "input/IO.h"
#include "io/FileSandbox.h"
#include "os/comdlg32/CommDlg.h"
#include "os/user32/Utf16.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

constexpr size_t kNameBuffer = 260;

// The save dialog keeps what it last wrote into its custom filter from one dialog to the next.
char16_t g_customFilter[kNameBuffer] = {};

// The filter with every '|' turned into a zero character and two more zeros at its end.
std::u16string ZeroSeparated(const char* filter) {
    std::u16string wide = Utf16_FromUtf8(filter ? filter : "");
    for (char16_t& c : wide)
        if (c == u'|') c = 0;
    // The dialog reads the filter as zero-separated strings up to an empty one, so "Text|*.txt"
    // becomes "Text", zero, "*.txt", zero, zero. A null filter gives zeros alone.
    wide.push_back(0);
    wide.push_back(0);
    return wide;
}

std::string Show(bool save, const char* filter, const char* name, const char* dir, const char* title) {
    // The initial name is cut to 259 bytes, as the name buffer holds it.
    const std::string initial(name ? name : "", std::min(std::strlen(name ? name : ""), kNameBuffer - 1));
    std::u16string file = Utf16_FromUtf8(initial.c_str());
    // The dialog writes its answer into this same buffer, so it needs its full 260 characters
    // however short the initial name is.
    file.resize(kNameBuffer, 0);
    file[kNameBuffer - 1] = 0;
    // These strings live until Show returns because the structure only points into them.
    const std::u16string filters = ZeroSeparated(filter);
    const std::u16string dirWide = dir ? Utf16_FromUtf8(dir) : std::u16string();
    const std::u16string titleWide = title ? Utf16_FromUtf8(title) : std::u16string();
    const std::u16string extension = Utf16_FromUtf8(FileDialog_DefaultExtension(filter).c_str());

    OPENFILENAMEW d;
    d.lpstrFilter = filters.c_str();
    d.lpstrFile = file.data();
    d.nMaxFile = DWORD(kNameBuffer);
    d.lpstrInitialDir = dir ? dirWide.c_str() : nullptr;
    // With a null title the dialog uses the system's own.
    d.lpstrTitle = title ? titleWide.c_str() : nullptr;
    bool chosen;
    if (save) {
        d.lpstrCustomFilter = g_customFilter;
        d.nMaxCustFilter = DWORD(kNameBuffer);
        // The dialog appends this extension when the user types a name without one; null turns
        // that off.
        d.lpstrDefExt = extension.empty() ? nullptr : extension.c_str();
        d.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
        chosen = GetSaveFileNameW(&d);
    } else {
        d.Flags = OFN_FILEMUSTEXIST;
        chosen = GetOpenFileNameW(&d);
    }
    // Cancelling and a failed dialog both give an empty string.
    return chosen ? Utf16_ToUtf8(file.c_str()) : std::string();
}

// Only the ext functions are registered with four arguments, so args 2 and 3 are read for them
// alone.
void Dialog(RValue& result, RValue* args, bool ext, bool save) {
    const char* filter = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    const char* dir = ext ? Arg_GetString(args, 2) : nullptr;
    const char* title = ext ? Arg_GetString(args, 3) : nullptr;
    const std::string path = save ? FileDialog_Save(filter, name, dir, title) : FileDialog_Open(filter, name, dir, title);
    // Listing the path lets the script use a file the user picked outside its usual folders; an
    // empty result adds nothing.
    if (!path.empty()) PathList_Add(save ? &g_FileSandbox.writeList : &g_FileSandbox.readList, path.c_str(), false);
    RValue_SetString(&result, path.c_str());
    // Runs after a cancelled dialog too.
    IO_Clear();
}

void F_GetOpenFilename(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) { Dialog(r, args, false, false); }
void F_GetSaveFilename(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) { Dialog(r, args, false, true); }
void F_GetOpenFilenameExt(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) { Dialog(r, args, true, false); }
void F_GetSaveFilenameExt(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) { Dialog(r, args, true, true); }

}  // namespace

// Takes the text after the first dot that follows the first '|', up to the next '|'. In
// "Text|*.txt|All|*.*" the bar is at 4, the dot at 6 and the end at 10, giving the 3 characters
// "txt". Without a bar, or a dot after it, the result is empty.
std::string FileDialog_DefaultExtension(const char* filter) {
    const std::string f = filter ? filter : "";
    const size_t bar = f.find('|');
    if (bar == std::string::npos) return std::string();
    const size_t dot = f.find('.', bar + 1);
    if (dot == std::string::npos) return std::string();
    const size_t end = f.find('|', dot + 1);
    return f.substr(dot + 1, end == std::string::npos ? std::string::npos : end - dot - 1);
}

std::string FileDialog_Open(const char* filter, const char* name, const char* dir, const char* title) {
    return Show(false, filter, name, dir, title);
}

std::string FileDialog_Save(const char* filter, const char* name, const char* dir, const char* title) {
    return Show(true, filter, name, dir, title);
}

void InitFileDialogFunctions() {
    Function_Add("get_open_filename", F_GetOpenFilename, 2);
    Function_Add("get_save_filename", F_GetSaveFilename, 2);
    Function_Add("get_open_filename_ext", F_GetOpenFilenameExt, 4);
    Function_Add("get_save_filename_ext", F_GetSaveFilenameExt, 4);
}
