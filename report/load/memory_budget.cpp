// The report's memory budget: the machine's physical memory, the default
// sized from it, and the user's --memory-budget.
#include "load/memory_budget.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <system_error>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace irreport {

uint64_t physicalMemory() {
#ifdef _WIN32
  MEMORYSTATUSEX status{};
  // The API needs dwLength set before the call; on failure the result is 0.
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? static_cast<uint64_t>(status.ullTotalPhys) : 0;
#else
  const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
  // sysconf gives -1 when it cannot tell, and 0 here makes budgetForMemory fall back to
  // kMaxDefaultBudget.
  if (pages <= 0 || pageSize <= 0) return 0;
  return static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
#endif
}

uint64_t budgetForMemory(uint64_t physical) {
  // For example, 2 GiB gives 256 MiB, while 16 GiB gives 2 GiB, which is capped at 512 MiB.
  return physical == 0 ? kMaxDefaultBudget : std::min(physical / 8, kMaxDefaultBudget);
}

std::optional<uint64_t> parseMemoryBudget(const char* text) {
  const char* end = text + std::strlen(text);
  uint64_t mib = 0;
  const auto [at, ec] = std::from_chars(text, end, mib);
  // Rejects a conversion error, trailing text such as "64M" and empty text; the cap keeps the
  // shift under 2^40 bytes.
  if (ec != std::errc() || at != end || at == text || mib > kMaxBudgetMiB) return std::nullopt;
  return mib << 20;
}

}  // namespace irreport
