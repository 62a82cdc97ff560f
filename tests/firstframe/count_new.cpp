// Replaces the global operator new and delete of the test binary with
// malloc/free and a count. A file of its own, so the replacements are never
// inlined into the code under test.
#include "count_new.h"

#include <cstdlib>
#include <new>

std::atomic<int> g_newCalls{0};
thread_local bool t_countNew = false;

void* operator new(std::size_t bytes) {
  if (t_countNew) g_newCalls.fetch_add(1);
  if (void* p = std::malloc(bytes ? bytes : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
