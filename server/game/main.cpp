// The server program: started by the client with the start token as its whole
// command line; it serves the games until a client on this machine asks it to quit.
#include <strings.h>

#include "common/GamePath.h"
#include "common/StartToken.h"
#include "os/Process.h"
#include "server/game/Server.h"
#include "server/game/Trace.h"

int main(int argc, char** argv) {
    PlatformSetCommandLine(argc, argv);
    if (strcasecmp(PlatformGetCommandLine(), START_TOKEN) != 0) {
        PlatformMessageBox("Melvorn", "Lancez Melvorn.exe");
        return 1;
    }
    ReadGamePath();
    Server* server = new Server();
    int result = server->Run();
    delete server;
    Trace(1, "Server stopped (%d)\n", result);
    return result == 0 ? 0 : 1;
}
