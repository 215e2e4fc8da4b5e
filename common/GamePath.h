#pragma once
// The game folder: read from ".\game.ini" at start-up and created on disk.
// File and folder names under it are appended to it directly, so it ends
// with a separator (".\" when nothing else is set).

constexpr int kGamePathSize = 1024;

// Creates the directories of the path: each one named by the path up to a
// separator ('/' or '\') after the first. The first component and a last one
// that no separator ends are never created; directories that exist already
// are no error. 0 for a null or empty path or one without a separator, else
// 1. Only the first kGamePathSize-1 characters of the path are looked at.
int MakePath(const char* path);

// Reads GamePath of section Path of ".\game.ini" (default ".\", cut to
// kGamePathSize-1 characters) into the game path and creates its directories;
// MakePath's result.
int ReadGamePath();

// The game path last read; ".\" before the first ReadGamePath. Read it only
// while no ReadGamePath runs (both programs read it at start-up).
const char* GetGamePath();
