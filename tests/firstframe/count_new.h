// The test binary's own operator new and delete: they count the calls made
// on threads that ask for it.
#pragma once

#include <atomic>

// operator new calls made while t_countNew was set on the calling thread.
extern std::atomic<int> g_newCalls;
extern thread_local bool t_countNew;
