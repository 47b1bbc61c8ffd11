// The player's four dialog resources (a line of text, a yes/no question, a message, a user name and password),
// shown by the desktop's dialog program (zenity, found on PATH and started with an argument list, never through a
// shell). A dialog is shown without blocking and polled until it ends, or shown and waited for. The login dialog
// is shown as two entries in turn, the user name's and the password's, each with its default filled in.
#pragma once

#include <string>

enum DialogResource {
    IDD_INPUTQUERY,     // caption, prompt, the default text
    IDD_QUESTION,       // caption, the question; Yes / No
    IDD_MESSAGE_ASYNC,  // caption, the message; OK
    IDD_LOGIN_ASYNC,    // user name and password
};

// What goes into a dialog and what comes out: text is the default or entered line (or the user name), password
// the password of the login dialog.
struct DialogFields {
    std::string caption, message, text, password;
};

struct DialogWindow;

// Shows the dialog without waiting; null when it cannot be shown (no dialog program).
DialogWindow* CreateDialogWindow(DialogResource resource, const DialogFields& fields);
// -1 while the dialog is open; once it has ended 1 (OK, Yes) or 0 (Cancel, No, closed), with the entered texts in
// fields. A dialog that has ended keeps giving its answer.
int DialogWindow_Poll(DialogWindow* dialog, DialogFields* fields);
// Closes the dialog when it is still open and frees it.
void DestroyDialogWindow(DialogWindow* dialog);
// Shows the dialog and waits until it ends: 1 or 0 as above, -1 when it could not be shown.
int DialogBoxModal(DialogResource resource, DialogFields* fields);
