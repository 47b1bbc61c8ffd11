#include "os/user32/DialogBox.h"

#include <signal.h>

#include <vector>

#include "os/kernel32/OS_Process.h"

namespace {

// What a dialog can give back: an entered line, or a user name and password.
constexpr size_t kMaxOutput = 1 << 16;
// Separates the user name from the password in the login form's answer: a byte no typed text holds.
constexpr char kLoginSeparator = '\x1f';

// A text as the input dialog's prompt label shows it as it stands: the program first reads backslash escapes in
// it, then takes an underscore as the mark of the next letter, so both are doubled.
std::string LabelText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\\' || c == '_') out += c;
        out += c;
    }
    return out;
}

std::vector<std::string> Arguments(DialogResource resource, const DialogFields& f) {
    switch (resource) {
        case IDD_INPUTQUERY:
            return {"zenity", "--entry", "--title=" + f.caption, "--text=" + LabelText(f.message),
                    "--entry-text=" + f.text};
        case IDD_QUESTION:
            return {"zenity", "--question", "--no-markup", "--title=" + f.caption, "--text=" + f.message,
                    "--ok-label=Yes", "--cancel-label=No"};
        case IDD_MESSAGE_ASYNC:
            return {"zenity", "--info", "--no-markup", "--title=" + f.caption, "--text=" + f.message};
        case IDD_LOGIN_ASYNC:
            return {"zenity",
                    "--forms",
                    "--title=Login",
                    "--text=Login",
                    "--add-entry=Username",
                    "--add-password=Password",
                    std::string("--separator=") + kLoginSeparator};
    }
    return {};
}

}  // namespace

struct DialogWindow {
    DialogResource resource;
    int pid = -1;
    int output = -1;
    std::string text;  // what the program wrote
    int answer = -1;   // -1 while open
};

namespace {

// The answer once the program has ended: its exit status decides the button, its output the texts.
void Finish(DialogWindow* d, int status, DialogFields* f) {
    d->answer = status == 0 ? 1 : 0;
    std::string out = d->text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    if (d->answer == 0) out.clear();
    if (d->resource == IDD_LOGIN_ASYNC) {
        const size_t at = out.find(kLoginSeparator);
        f->text = out.substr(0, at);
        f->password = at == std::string::npos ? std::string() : out.substr(at + 1);
    } else if (d->resource == IDD_INPUTQUERY) {
        f->text = out;
    }
}

}  // namespace

DialogWindow* CreateDialogWindow(DialogResource resource, const DialogFields& fields) {
    const std::string program = OS_FindProgram("zenity");
    if (program.empty()) return nullptr;
    auto* d = new DialogWindow{};
    d->resource = resource;
    if (OS_Process_StartPiped(program.c_str(), Arguments(resource, fields), &d->pid, &d->output) != 0) {
        delete d;
        return nullptr;
    }
    return d;
}

int DialogWindow_Poll(DialogWindow* d, DialogFields* fields) {
    if (!d) return 0;
    if (d->answer >= 0) return d->answer;
    if (d->output >= 0 && !OS_Process_ReadOutput(d->output, &d->text, kMaxOutput, false)) {
        OS_Handle_Close(d->output);
        d->output = -1;
    }
    int status = -1;
    if (OS_Process_IsRunning(d->pid, &status)) return -1;
    // The program has ended: what it wrote before ending is still in the pipe.
    if (d->output >= 0) {
        OS_Process_ReadOutput(d->output, &d->text, kMaxOutput, true);
        OS_Handle_Close(d->output);
        d->output = -1;
    }
    d->pid = -1;
    Finish(d, status, fields);
    return d->answer;
}

void DestroyDialogWindow(DialogWindow* d) {
    if (!d) return;
    if (d->pid > 0) {
        kill(d->pid, SIGTERM);
        OS_Process_Wait(d->pid);
    }
    OS_Handle_Close(d->output);
    delete d;
}

int DialogBoxModal(DialogResource resource, DialogFields* fields) {
    DialogWindow* d = CreateDialogWindow(resource, *fields);
    if (!d) return -1;
    OS_Process_ReadOutput(d->output, &d->text, kMaxOutput, true);
    OS_Handle_Close(d->output);
    d->output = -1;
    const int status = OS_Process_Wait(d->pid);
    d->pid = -1;
    Finish(d, status, fields);
    const int answer = d->answer;
    delete d;
    return answer;
}
