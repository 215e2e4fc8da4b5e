#pragma once
// The client's log call: a category (17 for errors) and a printf-style format.
// It writes nothing and returns 1; callers rely on nothing it does.
#ifdef MELVORN_CLIENT_BUILD
int Log(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same without a category.
int Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Called once, at the very end of the client's exit; there is nothing to close.
void CloseLog();
#endif
