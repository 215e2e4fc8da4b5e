// The client program's entry point: one switch, then the application object,
// whose constructor is the whole run and whose destructor the exit.
#include "app/Client.h"
#include "app/Settings.h"

int main(int argc, char** argv) {
    g_Windowed = IsWindowedCommandLine(argc, argv) ? 1 : 0;
    CClient* client = new CClient;
    bool started = client->Started();
    delete client;
    return started ? 0 : 1;
}
