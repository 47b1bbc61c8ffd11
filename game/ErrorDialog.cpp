#include "game/ErrorDialog.h"

#include "debug/DebugServer.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "audio/Audio.h"
#include "game/CommandLine.h"
#include "game/ProgramEntry.h"
#include "game/PumpMessages.h"
#include "input/IO.h"
#include "os/user32/ErrorDialogBox.h"
#include "instances/PendingRoom.h"
#include "script/Error.h"
#include "script/vm/VM.h"

namespace {

// Parameters of the dialog: its text and whether "Ignore" is offered.
std::string g_DialogText;
bool g_DialogCanContinue = false;

// A headless run shows no dialog; the error's abort stands.
bool Dialog(const char* text, bool abort) {
    if (g_CommandLine.headless) return abort;
    if (abort) {
        ErrorDialog_Show(text, false);
        return true;
    }
    return ErrorDialog_Show(text, true);
}

void Shown(bool abort) {
    IO_Clear();
    if (abort) {
        g_PendingRoom = kPendingRoom_ErrorStop;
        Audio_Quit();
        g_QuitSeen = true;  // as a quit message to the main window would
    }
}

}  // namespace

void ErrorDialog_Install() {
    g_ErrorHooks.dialog = Dialog;
    g_ErrorHooks.shown = Shown;
}

std::string ErrorDialog_BuildText(const char* text) {
    std::string out = "\r\n" + std::string(43, '_') + "\r\n";
    if (!text) return out;
    out.reserve(out.size() + strlen(text) * 2);
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (c == '\r' || c == '\n') {
            out += "\r\n";
            if (p[1] == '\r' || p[1] == '\n') ++p;
        } else if (c == '\t') {
            out.append(7, ' ');
        } else {
            out += c;
        }
    }
    return out;
}

bool ErrorDialog_Show(const char* text, bool canContinue) {
    g_DialogText = ErrorDialog_BuildText(text);
    g_DialogCanContinue = canContinue;
    if (g_VMDebug.clientConnected && g_VMDebug.clientConnected()) {
        // The connected debugger shows the error; the game waits in its pause loop until it resumes.
        g_VMStep.kind = -1;
        Debug_SetErrorText(g_DialogText.c_str());
        if (g_VMDebug.pauseLoop) g_VMDebug.pauseLoop();
        Debug_SetErrorText(nullptr);
        return false;
    }
    for (int i = 0; i < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        PumpMessages();
    }
    return ErrorDialogBox_Run("Code Error", g_DialogText.c_str(), g_DialogCanContinue) == ERRORDIALOG_ABORT;
}

