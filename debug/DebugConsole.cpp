// The overlay's console window: the log of every console line, and a command line that calls a built-in or a
// script by name with literal arguments, or prints a built-in variable, with a history and name completion.
#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "datafile/GameData.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugOverlayWindows.h"
#include "script/Conversions.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/Variable.h"
#include "script/VariableAccess.h"
#include "script/ZQBVLException.h"

namespace {

constexpr size_t kLogLimit = 10240;

// Recursive: a command run from the console's Draw prints lines, which come back through the hook.
std::recursive_mutex& LogLock() {
    static std::recursive_mutex m;
    return m;
}
std::string s_log;

std::vector<std::string> s_history;

// Whether a token reads as a number: decimal, "0x" hexadecimal or "0b" binary.
bool ParseNumber(const char* t, double* out) {
    if (!*t)
        return false;
    char* end = nullptr;
    if (t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && t[2]) {
        const unsigned long long v = std::strtoull(t + 2, &end, 16);
        if (*end)
            return false;
        *out = double(v);
        return true;
    }
    if (t[0] == '0' && (t[1] == 'b' || t[1] == 'B') && t[2]) {
        unsigned long long v = 0;
        for (const char* p = t + 2; *p; ++p) {
            if (*p != '0' && *p != '1')
                return false;
            v = v * 2 + unsigned(*p - '0');
        }
        *out = double(v);
        return true;
    }
    const double v = std::strtod(t, &end);
    if (*end || end == t)
        return false;
    *out = v;
    return true;
}

// The text printed for a thrown value.
std::string ThrownText(const RValue& thrown) {
    std::string text = "ERROR : ";
    if (RValue_GetKind(&thrown) != RVK_Struct || !thrown.obj)
        return "ERROR : unhandled exception";
    RValue message = RValue_Unset(), stack = RValue_Unset();
    Variable_GetByName(thrown.obj, "message", &message);
    if (RValue_GetKind(&message) == RVK_String)
        text += Value_GetStringOrEmpty(&message);
    text += "\n";
    Variable_GetByName(thrown.obj, "stacktrace", &stack);
    if (RValue_GetKind(&stack) == RVK_Array && stack.arr)
        for (int32_t i = 0; i < stack.arr->length; ++i)
            if (RValue_GetKind(&stack.arr->items[i]) == RVK_String)
                text += std::string(Value_GetStringOrEmpty(&stack.arr->items[i])) + "\n";
    RValue_Free(&message);
    RValue_Free(&stack);
    // The printed line adds its own line break.
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

bool ContainsWord(const char* name, const char* word) {
    return name && std::strstr(name, word) != nullptr;
}

class LogWindow : public DebugOverlayWindow {
  public:
    LogWindow() : DebugOverlayWindow("Log", kDebugOverlay_LogBit) {}
    void Draw() override;

    bool scrollToEnd = true;
    bool reclaimFocus = true;
    char input[1024] = {};
    bool completionOpen = false;
    bool scrollToSelection = false;
    int32_t chosen = -1, selected = -1;
    int32_t lastWordLength = -1;
    std::vector<std::string> candidates;  // copies: a game change frees the names they came from
    int32_t current = -1; // history entry being shown, -1 none
    int32_t wordStart = 0;

    static int Callback(ImGuiInputTextCallbackData* data);
    void Complete(ImGuiInputTextCallbackData* data);
};

int LogWindow::Callback(ImGuiInputTextCallbackData* data) {
    auto* w = static_cast<LogWindow*>(data->UserData);
    switch (data->EventFlag) {
    case ImGuiInputTextFlags_CallbackCompletion:
        w->Complete(data);
        break;
    case ImGuiInputTextFlags_CallbackHistory: {
        const bool up = data->EventKey == ImGuiKey_UpArrow;
        if (w->completionOpen) {
            const int32_t n = int32_t(w->candidates.size());
            if (n > 0)
                w->selected = up ? (w->selected - 1 < 0 ? n - 1 : w->selected - 1) : (w->selected + 1) % n;
            w->scrollToSelection = true;
            break;
        }
        const int32_t n = int32_t(s_history.size());
        if (n == 0)
            break;
        if (w->current < 0)
            w->current = n - 1;
        else if (up)
            w->current = w->current == 0 ? n - 1 : w->current - 1;
        else
            w->current = w->current == n - 1 ? 0 : w->current + 1;
        data->DeleteChars(0, data->BufTextLen);
        data->InsertChars(0, s_history[size_t(w->current)].c_str());
        break;
    }
    case ImGuiInputTextFlags_CallbackAlways:
        if (w->completionOpen && w->chosen != -1) {
            if (w->chosen < int32_t(w->candidates.size())) {
                data->DeleteChars(w->wordStart, data->CursorPos - w->wordStart);
                data->InsertChars(data->CursorPos, w->candidates[size_t(w->chosen)].c_str());
            }
            w->completionOpen = false;
            w->chosen = w->selected = -1;
        }
        break;
    default:
        break;
    }
    return 0;
}

void LogWindow::Complete(ImGuiInputTextCallbackData* data) {
    int32_t start = data->CursorPos;
    while (start > 0 && !std::isspace(static_cast<unsigned char>(data->Buf[start - 1])))
        --start;
    if (start > 0)
        --start; // the blank before the word belongs to it
    const std::string word(data->Buf + start, data->Buf + data->CursorPos);
    wordStart = start;
    if (word.size() < 2 || int32_t(word.size()) == lastWordLength)
        return;
    lastWordLength = int32_t(word.size());
    const char** names = nullptr;
    int32_t count = 0;
    Console_BuildCandidates(word.c_str(), &names, &count);
    candidates.assign(names, names + count);
    delete[] names;
    if (!candidates.empty()) {
        completionOpen = true;
        selected = 0;
        reclaimFocus = true;
    }
}

void LogWindow::Draw() {
    ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_FirstUseEver);
    const bool expanded = ImGui::Begin("console", &open);
    if (expanded) {
        std::lock_guard<std::recursive_mutex> lock(LogLock());
        const ImGuiStyle& style = ImGui::GetStyle();
        const float footer = style.ItemSpacing.y + ImGui::GetFrameHeightWithSpacing();
        ImGui::BeginChild("scrolling", ImVec2(0, -footer));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 1));
        ImGui::TextUnformatted(s_log.c_str(), s_log.c_str() + s_log.size());
        if (scrollToEnd)
            ImGui::SetScrollHereY(1.0f);
        ImGui::PopStyleVar();
        ImGui::EndChild();
        ImGui::Separator();
        if (ImGui::IsWindowAppearing() || reclaimFocus) {
            ImGui::SetKeyboardFocusHere();
            reclaimFocus = false;
        }
        ImGui::PushItemWidth(ImGui::GetWindowWidth() - 12 * style.ItemSpacing.x);
        const ImGuiInputTextFlags flags = ImGuiInputTextFlags_EnterReturnsTrue |
                                          ImGuiInputTextFlags_CallbackCompletion | ImGuiInputTextFlags_CallbackHistory |
                                          ImGuiInputTextFlags_CallbackAlways |
                                          (completionOpen ? ImGuiInputTextFlags_AlwaysOverwrite : 0);
        const ImVec2 inputPos = ImGui::GetCursorScreenPos();
        if (ImGui::InputText("##Console", input, sizeof input, flags, Callback, this)) {
            if (!completionOpen) {
                scrollToEnd = true;
                const std::string line = input;
                int32_t count = 0;
                char** tokens = Console_Tokenize(input, &count);
                if (count > 0) {
                    s_history.push_back(line);
                    g_DebugConsole.Output(">%s\n", line.c_str());
                    DebugOverlay_ExecuteCommand(count, tokens);
                }
                delete[] tokens;
                input[0] = 0;
                reclaimFocus = true;
                current = -1;
                completionOpen = false;
                selected = -1;
            } else {
                chosen = selected;
            }
        }
        ImGui::PopItemWidth();
        if (chosen != -1)
            ImGui::SetKeyboardFocusHere(-1);
        if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows) && !ImGui::IsAnyItemActive() &&
            !ImGui::IsMouseClicked(0)) {
            if (ImGui::IsKeyPressed(27)) {
                completionOpen = false;
                chosen = selected = -1;
                input[0] = 0;
            }
            ImGui::SetKeyboardFocusHere(-1);
        }
        ImGui::SameLine();
        if (ImGui::Button("Clear"))
            s_log.clear();
        ImGui::SameLine();
        if (ImGui::Button("Copy"))
            ImGui::LogToClipboard();
        if (completionOpen) {
            const float inputWidth = ImGui::GetWindowWidth() - 12 * style.ItemSpacing.x;
            ImGui::SetNextWindowPos(ImVec2(inputPos.x, inputPos.y + ImGui::GetFrameHeight()), ImGuiCond_Always);
            ImGui::SetNextWindowSize(
                ImVec2(inputWidth - 60, 4 * (ImGui::GetFontSize() + 2 * style.FramePadding.y + style.ItemSpacing.y)),
                ImGuiCond_Always);
        }
    }
    StoreCollapsed();
    const bool focused = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootWindow);
    ImGui::End();
    if (completionOpen && expanded) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
        const ImGuiWindowFlags popupFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                            ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                            ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoNav;
        ImGui::Begin("input_popup", nullptr, popupFlags);
        for (int32_t i = 0; i < int32_t(candidates.size()); ++i) {
            const bool isSelected = i == selected;
            if (isSelected)
                ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(1, 0, 0, 1));
            if (ImGui::Selectable(candidates[size_t(i)].c_str(), isSelected))
                chosen = i;
            if (isSelected && scrollToSelection) {
                ImGui::SetScrollHereY(0.5f);
                scrollToSelection = false;
            }
            if (isSelected)
                ImGui::PopStyleColor();
        }
        const bool popupFocused = ImGui::IsWindowFocused();
        ImGui::End();
        ImGui::PopStyleVar();
        if (!focused && !popupFocused)
            completionOpen = false;
    }
}

} // namespace

DebugOverlayWindow* DebugOverlay_CreateLogWindow() {
    return new LogWindow();
}

void DebugOverlay_LogAppend(const char* text) {
    if (!text)
        return;
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    s_log += text;
    const size_t n = s_log.size();
    if (n <= kLogLimit)
        return;
    // Drop whole lines from the start until fewer than the limit remain.
    const size_t need = n - kLogLimit;
    size_t i = 0;
    while (i < n) {
        const char c = s_log[i];
        if (c == '\r' || c == '\n') {
            size_t after = i + 1;
            if (after < n && (s_log[after] == '\r' || s_log[after] == '\n') && s_log[after] != c)
                ++after;
            if (after > need) {
                s_log.erase(0, after);
                return;
            }
            i = after;
        } else {
            ++i;
        }
    }
}

const char* DebugOverlay_LogText() {
    return s_log.c_str();
}

void DebugOverlay_LogClear() {
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    s_log.clear();
}

void DebugConsole_Reset() {
    DebugOverlay_LogClear();
    s_history.clear();
}

char** Console_Tokenize(char* line, int32_t* count) {
    std::vector<char*> tokens;
    char* p = line;
    while (*p) {
        while (*p && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        if (!*p)
            break;
        char* start = p;
        bool quoted = false;
        while (*p && (quoted || !std::isspace(static_cast<unsigned char>(*p)))) {
            if (*p == '"')
                quoted = !quoted;
            ++p;
        }
        tokens.push_back(start);
        if (*p)
            *p++ = 0;
    }
    *count = int32_t(tokens.size());
    char** out = new char*[tokens.size() + 1];
    std::copy(tokens.begin(), tokens.end(), out);
    out[tokens.size()] = nullptr;
    return out;
}

void DebugOverlay_ExecuteCommand(int32_t count, char** tokens) {
    if (count < 1)
        return;
    int32_t id = -1;
    if (!Function_Find(tokens[0], &id)) {
        const std::string script = std::string("bvl_Script_") + tokens[0];
        if (!Function_Find(script.c_str(), &id))
            id = -1;
    }
    if (id < 0) {
        const int32_t v = Variable_BuiltIn_Find(tokens[0]);
        if (v >= 0 && g_BuiltinVariables[v].getter) {
            RValue value = RValue_Unset();
            g_BuiltinVariables[v].getter(reinterpret_cast<CInstance*>(g_GlobalObject), 0, &value);
            g_DebugConsole.Output("%s\n", RValue_ToTextString(&value).c_str());
            RValue_Free(&value);
            return;
        }
        g_DebugConsole.Output("ERROR : unknown command \"%s\"\n", tokens[0]);
        return;
    }
    std::vector<RValue> values(static_cast<size_t>(count));
    values[0] = RValue_Real(double(id));
    for (int32_t i = 1; i < count; ++i) {
        const char* t = tokens[i];
        RValue& v = values[size_t(i)];
        v = RValue_Unset();
        double number = 0;
        if (t[0] == '"') {
            const size_t len = std::strlen(t);
            const std::string inner = len >= 2 && t[len - 1] == '"' ? std::string(t + 1, len - 2) : std::string(t + 1);
            RValue_SetString(&v, len == 1 ? "" : inner.c_str());
        } else if (std::strcmp(t, "global") == 0) {
            RValue_SetObject(&v, g_GlobalObject);
        } else if (Asset_GetIndexRef(t, &v)) {
        } else if (std::strcmp(t, "true") == 0 || std::strcmp(t, "false") == 0) {
            v = RValue_Bool(t[0] == 't');
        } else if (ParseNumber(t, &number)) {
            v = RValue_Real(number);
        } else {
            RValue_SetString(&v, t);
        }
    }
    int32_t executeId = -1;
    std::string text;
    CInstance* global = reinterpret_cast<CInstance*>(g_GlobalObject);
    if (Function_Find("script_execute", &executeId) && executeId >= 0 && executeId < BuiltinFunctionCount) {
        RValue result = RValue_Undefined();
        try {
            Function_Call(BuiltinFunctionTable[executeId].function, BuiltinFunctionTable[executeId].argCount, result,
                          global, global, count, values.data());
            text = RValue_ToTextString(&result);
        } catch (const ZQBVLException& e) {
            text = ThrownText(e.Value());
        } catch (...) {
            text = "ERROR : unhandled exception";
        }
        RValue_Free(&result);
    }
    g_DebugConsole.Output("%s\n", text.c_str());
    for (RValue& v : values)
        RValue_Free(&v);
}

void Console_BuildCandidates(const char* word, const char*** names, int32_t* count) {
    std::vector<const char*> list;
    for (int32_t i = 0; i < BuiltinFunctionCount; ++i) {
        const char* n = BuiltinFunctionTable[i].name;
        if (!n || n[0] == '@' || (n[0] && n[1] == '@'))
            continue;
        if (ContainsWord(n, word))
            list.push_back(n);
    }
    for (int32_t i = 0; i < g_BuiltinVariableCount; ++i)
        if (ContainsWord(g_BuiltinVariables[i].name, word))
            list.push_back(g_BuiltinVariables[i].name);
    if (g_VariableInstanceHooks.objectName)
        for (int32_t i = 0; i < 100000; ++i) {
            const char* n = g_VariableInstanceHooks.objectName(i);
            if (!n)
                break;
            if (ContainsWord(n, word))
                list.push_back(n);
        }
    for (uint32_t i = 0; const char* s = GameData_String(i); ++i) {
        if (!ContainsWord(s, word) || std::strpbrk(s, " \r\n@"))
            continue;
        if (std::none_of(list.begin(), list.end(), [s](const char* n) { return std::strcmp(n, s) == 0; }))
            list.push_back(s);
    }
    const size_t wl = std::strlen(word);
    std::stable_sort(list.begin(), list.end(), [word, wl](const char* a, const char* b) {
        const bool pa = std::strncmp(a, word, wl) == 0, pb = std::strncmp(b, word, wl) == 0;
        if (pa != pb)
            return pa;
        const size_t la = std::strlen(a), lb = std::strlen(b);
        if (la != lb)
            return la < lb;
        return std::strcmp(a, b) < 0;
    });
    *count = int32_t(list.size());
    *names = new const char*[list.size() + 1];
    std::copy(list.begin(), list.end(), *names);
}
