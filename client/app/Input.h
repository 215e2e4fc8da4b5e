#pragma once
// The window's events: one pending event per main-loop pass goes to every
// input handler. SDL's quit event (the window's close button, SIGINT,
// SIGTERM) ends the main loop, so every way out runs the exit sequence.
class CClient;

void UpdateInput(CClient* client);
void ReleaseInput();
