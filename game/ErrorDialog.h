#pragma once
// The error dialog of run-time errors and the game's reaction to a shown error: installed into the error hooks
// (ErrorDialog_Install) so that the script runtime reports and the game shows.
#include <string>

// Fills the dialog and reaction entries of the error hooks.
void ErrorDialog_Install();
// Shows the dialog ("Abort", and "Ignore" when canContinue); true when the game is to end.
bool ErrorDialog_Show(const char* text, bool canContinue);
// The dialog's text: a heading row, then the text with CR LF line breaks and tabs as 7 spaces.
std::string ErrorDialog_BuildText(const char* text);
