#pragma once
// The temporary text pool: 1024 buffers of 128 bytes, used for the encoded
// texts while a statement compiles and for text arguments while a call is
// made. One pool per thread, created on first use.

constexpr int kPoolBuffers = 1024;
constexpr int kPoolBufferSize = 128;

// The first free buffer, now in use; null when every buffer is in use.
char* PoolTake();
// For a run: when no buffer is free, frees them all first; never null.
char* PoolTakeForRun();
// Marks every buffer free.
void PoolFreeAll();
// Buffers in use.
int PoolInUse();
