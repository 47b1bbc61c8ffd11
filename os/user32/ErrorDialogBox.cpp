/*
 * Shows a modal error box through SDL and turns the button that ends it into the caller's abort or
 * ignore answer. Copy and Clear do not end the dialog: SDL closes its box on any button, so the
 * loop builds a new one from the current text until Abort, Ignore or a failure to show the box
 * returns.
 */
#include "os/user32/ErrorDialogBox.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <string>

#include "os/kernel32/OS_Output.h"

namespace {

enum { kButtonAbort = 3, kButtonIgnore = 4, kButtonCopy = 1063, kButtonClear = 1064 };

}  // namespace

int ErrorDialogBox_Run(const char* caption, const char* text, bool canContinue) {
    OS_Output_Flush();  // what was printed before the dialog is seen while it waits
    std::string shown = text ? text : "";
    bool haveText = true;
    for (;;) {
        SDL_MessageBoxButtonData buttons[4];
        int count = 0;
        buttons[count++] = {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, kButtonAbort, "Abort"};
        if (canContinue) buttons[count++] = {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, kButtonIgnore, "Ignore"};
        buttons[count++] = {0, kButtonCopy, "Copy"};
        buttons[count++] = {0, kButtonClear, "Clear"};
        SDL_MessageBoxData data = {};
        data.flags = SDL_MESSAGEBOX_ERROR;
        data.title = caption;
        data.message = shown.c_str();
        data.numbuttons = count;
        data.buttons = buttons;
        int pressed = -1;
        if (SDL_ShowMessageBox(&data, &pressed) != 0) {
            std::fprintf(stderr, "%s: %s\n", caption, shown.c_str());
            std::fflush(stderr);
            return canContinue ? ERRORDIALOG_IGNORE : ERRORDIALOG_ABORT;
        }
        switch (pressed) {
            case kButtonIgnore:
                return ERRORDIALOG_IGNORE;
            case kButtonCopy:
                // After Clear the shown text is a single space, so haveText, and not the text
                // itself, keeps Copy from replacing the clipboard's content with that space.
                if (haveText) SDL_SetClipboardText(shown.c_str());
                break;
            case kButtonClear:
                haveText = false;
                shown.assign(1, ' ');
                break;
            default:  // "Abort", or the box closed
                return ERRORDIALOG_ABORT;
        }
    }
}
