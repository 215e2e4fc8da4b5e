#pragma once
// The process's command line and the message box of a program without a window.

// Keeps the arguments after the program's name, joined with one blank, as the
// whole command line (what a parent passed as the child's command line).
void PlatformSetCommandLine(int argc, char** argv);
const char* PlatformGetCommandLine();

// A message box with one OK button; without a window system the title and
// the text go to standard error. Returns 1 (OK).
int PlatformMessageBox(const char* title, const char* text);
