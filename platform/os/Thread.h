#pragma once
// Threads, mutexes, semaphores and delays are SDL 1.2's own (SDL_CreateThread,
// SDL_WaitThread, SDL_ThreadID, SDL_CreateMutex, SDL_mutexP/V,
// SDL_CreateSemaphore, SDL_SemWait/Post, SDL_Delay); they need no SDL_Init.
#include <SDL_mutex.h>
#include <SDL_thread.h>
#include <SDL_timer.h>
