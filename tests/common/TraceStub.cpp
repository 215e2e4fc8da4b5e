// The server build of the message code reports to the server's trace, which
// the server program carries; these tests carry the same empty trace.
int Trace(int, const char*, ...) { return 1; }
