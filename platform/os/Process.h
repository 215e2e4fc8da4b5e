#pragma once
// The process's command line and the message box of a program without a window.

// Keeps the arguments after the program's name, joined with one blank, as the
// whole command line (what a parent passed as the child's command line).
void PlatformSetCommandLine(int argc, char** argv);
const char* PlatformGetCommandLine();

// A message box with one OK button; without a window system the title and
// the text go to standard error. Returns 1 (OK).
int PlatformMessageBox(const char* title, const char* text);

// A child process: the program (a path relative to the current folder) run
// with one argument, this process's environment and current folder, and no
// descriptor but standard input, output and error. Its id, or -1 when it could
// not be started.
int PlatformStartProcess(const char* program, const char* argument);

// Waits at most timeoutMs for the child to end and reaps it: its exit code,
// 128 + the signal that ended it, or -1 when it still runs (or is no child).
int PlatformWaitProcess(int pid, int timeoutMs);
