#include "server/script/ScriptTextPool.h"

#include <memory>

namespace {

// The buffers are left unwritten until taken: a thread (one per connection,
// each building its game) then only touches the few buffers its statements
// need, not the 128 kB of the whole pool.
struct TextPool {
  char buffers[kPoolBuffers][kPoolBufferSize];
  bool inUse[kPoolBuffers] = {};
};

// One pool per thread, created on first use and kept for the thread's life:
// a parameter's text may point into it until the callee's run ends.
thread_local std::unique_ptr<TextPool> pool;

TextPool& Pool() {
  if (!pool) {
    pool.reset(new TextPool);
  }
  return *pool;
}

}  // namespace

char* PoolTake() {
  TextPool& p = Pool();
  for (int i = 0; i < kPoolBuffers; i++) {
    if (!p.inUse[i]) {
      p.inUse[i] = true;
      p.buffers[i][0] = '\0';
      return p.buffers[i];
    }
  }
  return nullptr;
}

char* PoolTakeForRun() {
  char* buffer = PoolTake();
  if (buffer) return buffer;
  PoolFreeAll();
  return PoolTake();
}

void PoolFreeAll() {
  TextPool& p = Pool();
  for (int i = 0; i < kPoolBuffers; i++) p.inUse[i] = false;
}

int PoolInUse() {
  TextPool& p = Pool();
  int n = 0;
  for (int i = 0; i < kPoolBuffers; i++) n += p.inUse[i] ? 1 : 0;
  return n;
}
