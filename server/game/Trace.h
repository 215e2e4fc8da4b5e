#pragma once
// The server's debug trace: a level (1, 17 for errors, 32, 33, 64, 66) and a
// printf-style format. It writes nothing and returns 1; nothing depends on
// its texts, which stay in the code as notes of what each step does.
int Trace(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
