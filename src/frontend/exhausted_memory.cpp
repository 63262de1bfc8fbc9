// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// The program's global operator new and delete. An allocation that cannot be satisfied ends the
// run here, with the EOutOfMemory report at the allocation's caller: no failure travels back
// from an allocation, and nothing is allocated on the way out.

#include <cstdlib>
#include <new>

#include "frontend/program.h"

namespace tarmiq {
namespace {

// Ends the run; returns only into a run that is already ending, which never comes back here.
[[noreturn, gnu::cold]] void EndOnExhaustedMemory(const void* position) {
  EndRun(OutOfMemory(position));
  std::abort();
}

[[gnu::always_inline]] inline void* Allocate(std::size_t size, const void* caller) {
  void* const memory = std::malloc(size != 0 ? size : 1);
  if (memory == nullptr) EndOnExhaustedMemory(caller);
  return memory;
}

}  // namespace
}  // namespace tarmiq

[[gnu::noinline]] void* operator new(std::size_t size) {
  return tarmiq::Allocate(size, __builtin_return_address(0));
}

[[gnu::noinline]] void* operator new[](std::size_t size) {
  return tarmiq::Allocate(size, __builtin_return_address(0));
}

void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
