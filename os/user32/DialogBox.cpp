#include "os/user32/DialogBox.h"

#include <signal.h>

#include <vector>

#include "os/kernel32/OS_Process.h"

namespace {

// What a dialog can give back: an entered line.
constexpr size_t kMaxOutput = 1 << 16;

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

// The program's arguments for the dialog. The login dialog is two entries, the user name's and then the
// password's, since only an entry can show a default text; stage says which.
std::vector<std::string> Arguments(DialogResource resource, const DialogFields& f, int stage) {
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
            if (stage == 0) return {"zenity", "--entry", "--title=Login", "--text=Username", "--entry-text=" + f.text};
            return {"zenity", "--entry", "--title=Login", "--text=Password", "--hide-text",
                    "--entry-text=" + f.password};
    }
    return {};
}

}  // namespace

struct DialogWindow {
    DialogResource resource;
    DialogFields fields;  // the defaults going in; the login's user name once its first entry is answered
    int stage = 0;
    int pid = -1;
    int output = -1;
    std::string text;  // what the program wrote
    int answer = -1;   // -1 while open
};

namespace {

// What the program wrote, without the line break it ends its answer with.
std::string Answer(const DialogWindow* d) {
    std::string out = d->text;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Starts the program for the dialog's stage; false when it cannot be started.
bool Start(DialogWindow* d) {
    const std::string program = OS_FindProgram("zenity");
    d->text.clear();
    d->pid = d->output = -1;
    return !program.empty() && OS_Process_StartPiped(program.c_str(), Arguments(d->resource, d->fields, d->stage),
                                                     &d->pid, &d->output) == 0;
}

// After a stage's program ended with that status: true when the next stage was started (the login's user name
// taken, its password asked for next).
bool Advance(DialogWindow* d, int status) {
    if (d->resource != IDD_LOGIN_ASYNC || d->stage != 0 || status != 0) return false;
    d->fields.text = Answer(d);
    d->stage = 1;
    if (Start(d)) return true;
    d->stage = 0;
    return false;
}

// The answer once the last program has ended: its exit status decides the button, its output the texts. A login
// whose password entry could not be shown counts as cancelled.
void Finish(DialogWindow* d, int status, DialogFields* f) {
    const bool loginCut = d->resource == IDD_LOGIN_ASYNC && d->stage == 0 && status == 0;
    d->answer = status == 0 && !loginCut ? 1 : 0;
    const std::string out = d->answer == 1 ? Answer(d) : std::string();
    if (d->resource == IDD_LOGIN_ASYNC) {
        f->text = d->answer == 1 ? d->fields.text : std::string();
        f->password = out;
    } else if (d->resource == IDD_INPUTQUERY) {
        f->text = out;
    }
}

}  // namespace

DialogWindow* CreateDialogWindow(DialogResource resource, const DialogFields& fields) {
    auto* d = new DialogWindow{};
    d->resource = resource;
    d->fields = fields;
    if (!Start(d)) {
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
    if (Advance(d, status)) return -1;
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
    int status;
    do {
        OS_Process_ReadOutput(d->output, &d->text, kMaxOutput, true);
        OS_Handle_Close(d->output);
        d->output = -1;
        status = OS_Process_Wait(d->pid);
        d->pid = -1;
    } while (Advance(d, status));
    Finish(d, status, fields);
    const int answer = d->answer;
    delete d;
    return answer;
}
