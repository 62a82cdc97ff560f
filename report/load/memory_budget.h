// How much memory the report may spend on a capture: the budget for holding
// its files and for keeping its pairs decoded, sized for the machine unless
// the user gives one (--memory-budget).
#pragma once
#include <cstdint>
#include <optional>

namespace irreport {

// The default: an eighth of the physical memory, at most this much; this much
// when the system does not tell its memory.
constexpr uint64_t kMaxDefaultBudget = uint64_t{512} << 20;
// A budget given in MiB is at most this (1 TiB): more is a typing error.
constexpr uint64_t kMaxBudgetMiB = uint64_t{1} << 20;

// The machine's physical memory in bytes, or 0 when the system does not say.
uint64_t physicalMemory();

// An eighth of `physical` bytes, at most kMaxDefaultBudget (which is also the
// budget for an unknown size, 0).
uint64_t budgetForMemory(uint64_t physical);

// The budget in bytes from --memory-budget's MB (MiB): a whole number from 0
// to kMaxBudgetMiB in decimal digits; nullopt for anything else.
std::optional<uint64_t> parseMemoryBudget(const char* text);

}  // namespace irreport
