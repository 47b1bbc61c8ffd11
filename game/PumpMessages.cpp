#include "game/PumpMessages.h"

#include "game/ProgramEntry.h"
#include "game/Window.h"
#include "os/user32/User32.h"

void PumpMessages() {
    if (!Entry_IsMainThread()) return;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            g_Running = false;
            g_QuitSeen = true;
            return;
        }
        if (m.hwnd) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        } else {
            Window_HandleThreadMessage(m.message, m.wParam, m.lParam);
        }
    }
}
