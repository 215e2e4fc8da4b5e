#pragma once
// The word the client passes as the server's whole command line. It only keeps
// the server from being started by hand by mistake; it guards nothing.
constexpr char START_TOKEN[] = "TAPISVERT";
