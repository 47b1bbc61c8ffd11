// The error dialog in the shape of the player's modal "Code Error" dialog: a text, "Abort", "Ignore" (only when
// the game may continue), "Copy" (the text to the clipboard) and "Clear" (forgets the text).
#pragma once

enum : int {
    ERRORDIALOG_ABORT = 1,
    ERRORDIALOG_IGNORE = 0,
};

// Runs the dialog until "Abort" or "Ignore" ends it. Without a display the caption and text go to standard error
// and the answer is "Ignore" when the game may continue, else "Abort".
int ErrorDialogBox_Run(const char* caption, const char* text, bool canContinue);
