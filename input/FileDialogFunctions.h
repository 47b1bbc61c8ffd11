#pragma once
// The open and save file dialogs and their built-ins: a chosen file joins the sandbox's read or write allow list.
#include <string>

// The chosen path (UTF-8), or "" when the dialog was cancelled or failed. dir and title may be null.
std::string FileDialog_Open(const char* filter, const char* name, const char* dir, const char* title);
std::string FileDialog_Save(const char* filter, const char* name, const char* dir, const char* title);
// The save dialog's default extension for a filter: the text after the first '.' that follows the first '|', up
// to the next '|' ("" when there is none).
std::string FileDialog_DefaultExtension(const char* filter);

void InitFileDialogFunctions();
