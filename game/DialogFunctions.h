#pragma once
// The message, question, input and login dialogs: modal forms that wait for the answer, and asynchronous forms
// that queue a request, show the dialogs one at a time and deliver each answer as a "dialog" asynchronous event
// (63) with a map.
#include <cstdint>

// Queues an input dialog (prompt, default text) and returns its request id.
int32_t Dialog_QueueInput(const char* prompt, const char* defaultText);
// Registers show_message, show_question, get_string, get_integer, their asynchronous forms, get_login_async,
// show_error, show_info and load_info.
void InitDialogFunctions();
