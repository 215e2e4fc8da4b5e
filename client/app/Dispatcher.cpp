#include "app/EventManager.h"

int CEventManager::ExecuteEvent(CNetMessage* message) {
    switch (message->GetType()) {
    default:
        // A code the client does not act on is consumed without effect.
        return 0;
    }
}
