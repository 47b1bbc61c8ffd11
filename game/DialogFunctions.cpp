/*
 * Runs script dialogs in two ways. An asynchronous call pushes a DialogRequest onto
 * g_Dialogs.queue, and the oldest request is the one shown. Poll watches its window,
 * Dialog_Complete stores the outcome under the async results lock, and Process turns that outcome
 * into the event's map, unlinks the request and shows the next. A modal call bypasses the queue,
 * blocks inside the built-in and returns the answer directly, with the debugger served from
 * another thread meanwhile. Both ways share the caption, the length cut and the number parsing.
 */
#include "game/DialogFunctions.h"

#include <charconv>
#include <cstring>
#include <string>

#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "datafile/GEN8.h"
#include "debug/DebugMessages.h"
#include "debug/DebugServer.h"
#include "ds/DSMap.h"
#include "game/Async.h"
#include "input/IO.h"
#include "os/user32/DialogBox.h"
#include "os/user32/MessageBoxW.h"
#include "os/user32/Utf16.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// The kind selects the window in Dialog_StartAsync, the reading of the answer in Poll and the
// map's keys in Process, so a new kind needs a case in all three switches.
enum DialogKind : int32_t { kDialog_Input = 0, kDialog_Question = 1, kDialog_Message = 2, kDialog_Login = 3 };
constexpr int32_t kDialogEvent = 63;
// The dialog buffers' size: texts going in or coming out are cut to one byte less.
constexpr size_t kDialogBuffer = 8194;

// Works on its own copy, so the caller's string keeps its full length; 9000 bytes come back as the
// first 8193.
std::string Cut(std::string text) {
    if (text.size() > kDialogBuffer - 1) text.resize(kDialogBuffer - 1);
    return text;
}

class DialogRequest : public AsyncRequest {
  public:
    DialogRequest(DialogKind k, std::string a, std::string b, std::string c)
        : AsyncRequest(nullptr, 0, Process, nullptr, nullptr, false),
          kind(k),
          text1(std::move(a)),
          text2(std::move(b)),
          text3(std::move(c)) {}
    ~DialogRequest() override;

    static int32_t Process(AsyncRequest* request, void*, int32_t* mapId);
    static void Poll(AsyncRequest* request);

    DialogKind kind;
    // What these hold depends on the kind: caption, prompt and default text for an input; caption
    // and text for a question or message, with text3 empty; the initial user name and password for
    // a login, which has no third text either.
    std::string text1, text2, text3;
    DialogRequest* queueNext = nullptr;  // the dialog queue, newest at the head
    DialogWindow* window = nullptr;      // the dialog on screen for this request
    std::string result;                  // the outcome's text
    int32_t split = 0;                   // the login answer: the user name's length
};

struct DialogState {
    DialogRequest* queue = nullptr;
    int32_t shownId = -1;
    bool asyncMode = false;
} g_Dialogs;

std::string Caption() { return g_GeneralInfo.displayName ? g_GeneralInfo.displayName : ""; }

// A text read as a number: the decimal number at its start (white space skipped), 0 when there is none.
double LeadingNumber(const std::string& text) {
    // std::from_chars accepts neither leading white space nor a plus sign, so both are stepped
    // over first. For " +12.5kg" parsing starts at the 1, stops at the k and gives 12.5.
    size_t at = text.find_first_not_of(" \t\n\r\f\v");
    if (at == std::string::npos) return 0.0;
    if (text[at] == '+') ++at;
    double value = 0.0;
    const auto r = std::from_chars(text.data() + at, text.data() + text.size(), value, std::chars_format::general);
    // A number too large for a double, such as 1e999, sets an error code and so also reads as 0.
    return r.ec == std::errc() ? value : 0.0;
}

// Records the outcome of the dialog on screen in its request, when that request is still waiting.
void Dialog_Complete(DialogRequest* r, int32_t status, const std::string& text, int32_t split) {
    // The status turns complete before the other fields are filled in. Holding the lock across all
    // four writes keeps a reader that takes the same lock from seeing a complete request with an
    // old result.
    std::lock_guard<std::recursive_mutex> lock(AsyncResults_Lock());
    r->status = kAsyncStatus_Complete;
    // The base class's HTTP status field carries the dialog's own status number here; Process
    // hands it on under "status".
    r->httpStatus = status;
    r->result = text;
    r->split = split;
}

// Shows the dialog of the oldest waiting request. A dialog that cannot be shown is answered at once as cancelled
// (the message as acknowledged), so that the game still gets its event.
void Dialog_StartAsync() {
    // New requests go in at the head, so the last link is the one that has waited longest.
    DialogRequest* oldest = g_Dialogs.queue;
    while (oldest && oldest->queueNext) oldest = oldest->queueNext;
    if (!oldest || oldest->window) return;
    g_Dialogs.asyncMode = true;
    g_Dialogs.shownId = oldest->id;
    DialogFields f;
    DialogResource resource = IDD_MESSAGE_ASYNC;
    switch (oldest->kind) {
        case kDialog_Input:
            resource = IDD_INPUTQUERY;
            // Only the editable text is cut here; the caption and the prompt are passed at full
            // length.
            f = {oldest->text1, oldest->text2, Cut(oldest->text3), ""};
            break;
        case kDialog_Question: resource = IDD_QUESTION; f = {oldest->text1, oldest->text2, "", ""}; break;
        case kDialog_Message: resource = IDD_MESSAGE_ASYNC; f = {oldest->text1, oldest->text2, "", ""}; break;
        case kDialog_Login: resource = IDD_LOGIN_ASYNC; f = {"", "", Cut(oldest->text1), Cut(oldest->text2)}; break;
    }
    oldest->window = CreateDialogWindow(resource, f);
    oldest->poll = DialogRequest::Poll;
    // Completing the request instead of leaving it pending matters for the whole queue: the next
    // dialog is started from Process, so a request that never completed would block those behind
    // it.
    if (!oldest->window) Dialog_Complete(oldest, oldest->kind == kDialog_Message ? 1 : 0, "", 0);
}

void DialogRequest::Poll(AsyncRequest* request) {
    auto* r = static_cast<DialogRequest*>(request);
    if (!r->window || r->status == kAsyncStatus_Complete) return;
    DialogFields f;
    const int answer = DialogWindow_Poll(r->window, &f);
    // A negative answer means the dialog is still open, and the request stays as it is until a
    // later poll.
    if (answer < 0) return;
    switch (r->kind) {
        case kDialog_Input: Dialog_Complete(r, answer, answer ? Cut(f.text) : std::string(), 0); break;
        case kDialog_Question:
            g_DebugConsole.Output(answer ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            Dialog_Complete(r, answer, answer ? "1" : "", 0);
            break;
        case kDialog_Message: Dialog_Complete(r, 1, "OK", 0); break;
        case kDialog_Login: {
            // The user name and the password travel as one text split by the user name's length, so a name
            // holding the separator still comes back whole.
            const std::string user = Cut(f.text);
            // User "ann" with password "x1" gives the text "ann#x1", split 3 and status 4. Process
            // then takes the first 3 bytes as the name and everything from byte 4 as the password.
            const std::string text = Cut(user + "#" + f.password);
            const int32_t n = answer ? static_cast<int32_t>(user.size()) : 0;
            // An empty user name gives status 0 even when the dialog was confirmed, the same
            // status as a cancelled login.
            Dialog_Complete(r, answer && n > 0 ? n + 1 : 0, answer ? text : std::string(), n);
            break;
        }
    }
}

void Unqueue(int32_t id) {
    // Walking the links rather than the nodes lets the head be removed like any other entry. An id
    // that is not queued changes nothing, so the destructor may repeat the call after Process has
    // already unlinked the request.
    for (DialogRequest** at = &g_Dialogs.queue; *at; at = &(*at)->queueNext)
        if ((*at)->id == id) {
            *at = (*at)->queueNext;
            return;
        }
}

// A request leaves the dialog queue with its window, whether delivered or dropped at shut-down.
DialogRequest::~DialogRequest() {
    Unqueue(id);
    DestroyDialogWindow(window);
}

int32_t DialogRequest::Process(AsyncRequest* request, void*, int32_t* mapId) {
    auto* r = static_cast<DialogRequest*>(request);
    const double id = r->id, status = r->httpStatus;
    switch (r->kind) {
        // An accepted question stores "1", so its map has "result" "1" and "value" 1; a cancelled
        // one has an empty text and 0. An input fills the same keys from the entered text.
        case kDialog_Input:
        case kDialog_Question:
            *mapId = DSMap_CreateFromValues(4, "id", id, nullptr, "result", 0.0, r->result.c_str(), "value",
                                            LeadingNumber(r->result), nullptr, "status", status, nullptr);
            break;
        case kDialog_Login: {
            // The bounds checks cover a cancelled login, whose text is empty, and a name that
            // fills the whole buffer and leaves no room for separator or password: both give an
            // empty password instead of a substr past the end.
            const size_t n = static_cast<size_t>(r->split);
            const std::string user = r->result.substr(0, std::min(n, r->result.size()));
            const std::string password = n + 1 < r->result.size() ? r->result.substr(n + 1) : std::string();
            *mapId = DSMap_CreateFromValues(4, "id", id, nullptr, "username", 0.0, user.c_str(), "password", 0.0,
                                            password.c_str(), "status", status, nullptr);
            break;
        }
        case kDialog_Message:
            *mapId = DSMap_CreateFromValues(2, "id", id, nullptr, "status", 1.0, nullptr);
            break;
    }
    // The finished request must leave the queue before the next dialog starts. It is still the
    // oldest and its window pointer is now cleared, so Dialog_StartAsync would otherwise show it
    // again. Clearing the pointer also keeps the destructor from destroying the same window twice.
    Unqueue(r->id);
    DestroyDialogWindow(r->window);
    r->window = nullptr;
    Dialog_StartAsync();
    return kDialogEvent;
}

// Shows the dialog at once only if nothing was waiting; otherwise Process reaches it after the
// earlier ones. The returned id is the number the script later finds under "id" in the event's
// map.
int32_t Queue(DialogKind kind, std::string a, std::string b, std::string c) {
    auto* r = new DialogRequest(kind, std::move(a), std::move(b), std::move(c));
    const bool wasEmpty = g_Dialogs.queue == nullptr;
    r->queueNext = g_Dialogs.queue;
    g_Dialogs.queue = r;
    if (wasEmpty) Dialog_StartAsync();
    return r->id;
}

std::string TextOf(RValue* args, int32_t i) { return RValue_ToTextString(&args[i]); }
std::string StringOf(RValue* args, int32_t i) {
    // A std::string cannot be built from a null pointer, so null becomes the empty text.
    const char* s = Arg_GetString(args, i);
    return s ? s : "";
}

// ---- asynchronous forms ----

void F_ShowMessageAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Queue(kDialog_Message, Caption(), TextOf(args, 0), ""));
    IO_Clear();
}
void F_ShowQuestionAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Queue(kDialog_Question, Caption(), TextOf(args, 0), ""));
    IO_Clear();
}
void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Queue(kDialog_Input, Caption(), StringOf(args, 0), TextOf(args, 1)));
}
void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(Queue(kDialog_Login, StringOf(args, 0), StringOf(args, 1), ""));
}

// ---- modal forms ----

bool DebuggerAllowed() { return g_GeneralInfo.debugByte == 0; }

// A modal dialog blocks the main thread: while a debugger is connected, the debugger's service thread answers it
// for the dialog's duration, and is stopped and joined before the built-in returns. `notice` names the notice the
// debugger is sent first, when the game allows the debugger.
class DebuggerServedDuringDialog {
  public:
    explicit DebuggerServedDuringDialog(const char* notice) : served_(Debug_IsConnected()) {
        if (!served_) return;
        if (notice && DebuggerAllowed()) Debug_QueueMessage(1, notice);
        Debug_StartServiceThread();
    }
    ~DebuggerServedDuringDialog() {
        if (served_) Debug_StopServiceThread();
    }
    DebuggerServedDuringDialog(const DebuggerServedDuringDialog&) = delete;
    DebuggerServedDuringDialog& operator=(const DebuggerServedDuringDialog&) = delete;

  private:
    // The connection is tested once and remembered, so the destructor stops the thread exactly
    // when the constructor started it, even if the debugger connects or disconnects while the
    // dialog is open.
    bool served_;
};

void F_ShowMessage(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const std::string text = TextOf(args, 0);
    {
        DebuggerServedDuringDialog served("Show modal dialog");
        g_Dialogs.asyncMode = false;
        const std::u16string wide = Utf16_FromUtf8(text.c_str()), caption = Utf16_FromUtf8(Caption().c_str());
        MessageBoxW(nullptr, wide.c_str(), caption.c_str(), MB_OK | MB_TOPMOST);
    }
    IO_Clear();
}

void F_ShowQuestion(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    DialogFields f{Caption(), TextOf(args, 0), "", ""};
    int answer;
    {
        // The inner block ends the debugger's service thread before the answer is printed and the
        // input cleared.
        DebuggerServedDuringDialog served("Show modal dialog");
        g_Dialogs.asyncMode = false;
        answer = DialogBoxModal(IDD_QUESTION, &f);
    }
    g_DebugConsole.Output(answer == 1 ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
    result = RValue_Real(answer == 1 ? 1 : 0);
    IO_Clear();
}

// The input dialog, modal: true with the entered text when OK ended it.
bool AskLine(RValue* args, std::string* text) {
    // The same structure carries the default text in and the entered text out.
    DialogFields f{Caption(), StringOf(args, 0), Cut(TextOf(args, 1)), ""};
    bool ok;
    {
        DebuggerServedDuringDialog served(nullptr);
        g_Dialogs.asyncMode = false;
        ok = DialogBoxModal(IDD_INPUTQUERY, &f) == 1;
    }
    *text = ok ? Cut(f.text) : std::string();
    IO_Clear();
    return ok;
}

void F_GetString(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::string text;
    // The return value is ignored because a cancelled dialog already leaves the text empty; the
    // script cannot tell that from an empty entry.
    AskLine(args, &text);
    RValue_SetString(&result, text.c_str());
}

void F_GetInteger(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    std::string text;
    // On cancel the result is left as the caller set it. A confirmed text without a number gives
    // 0, and a fraction is kept, so "3.7" returns 3.7.
    if (AskLine(args, &text)) result = RValue_Real(LeadingNumber(text));
}

void F_ShowError(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    (void)Arg_GetBool(args, 1);
    // Passing the text as an argument of "%s" keeps percent signs in it from being read as format
    // directives.
    Error_Raise("%s", StringOf(args, 0).c_str());
    if (DebuggerAllowed()) Debug_QueueMessage(1, "Show error");
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    g_DebugConsole.Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_DebugConsole.Output("load_info(str) not supported\n");
    result = RValue_Real(0);
}

}  // namespace

// Joins the same queue as the script calls, so the dialog may have to wait its turn; null texts
// count as empty.
int32_t Dialog_QueueInput(const char* prompt, const char* defaultText) {
    return Queue(kDialog_Input, Caption(), prompt ? prompt : "", defaultText ? defaultText : "");
}

void InitDialogFunctions() {
    Function_Add("show_message", F_ShowMessage, 1);
    Function_Add("show_message_async", F_ShowMessageAsync, 1);
    Function_Add("show_question", F_ShowQuestion, 1);
    Function_Add("show_question_async", F_ShowQuestionAsync, 1);
    Function_Add("get_string", F_GetString, 2);
    Function_Add("get_string_async", F_GetStringAsync, 2);
    Function_Add("get_integer", F_GetInteger, 2);
    // Shares the text form's function: the number arrives in the event's map under "value", next
    // to the raw text under "result".
    Function_Add("get_integer_async", F_GetStringAsync, 2);
    Function_Add("get_login_async", F_GetLoginAsync, 2);
    Function_Add("show_error", F_ShowError, 2);
    Function_Add("show_info", F_ShowInfo, 0);
    Function_Add("load_info", F_LoadInfo, 1);
}
