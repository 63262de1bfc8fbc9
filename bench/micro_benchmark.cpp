// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// Micro-benchmarks of the comparison steps on an address-sized and a 128 KiB subnet text.

#include <benchmark/benchmark.h>

#include <string>

#include "compare/split_text.h"
#include "compare/subnet.h"

namespace tarmiq {
namespace {

// Size 0 picks the short address. Any other size is reached in steps of two bytes, so an odd one
// overshoots by one: 5 gives "1.1.1.", six bytes.
std::string Subnet(std::int64_t size) {
  if (size == 0) return "172.1.1.255";
  std::string text;
  while (static_cast<std::int64_t>(text.size()) < size) text += "1.";
  return text;
}

void BM_ReadComponentValue(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* component : {"172", "0255", "$FF", " 25a", "2147483648"})
      benchmark::DoNotOptimize(ReadComponentValue(component));
  }
}
BENCHMARK(BM_ReadComponentValue);

void BM_SplitText(benchmark::State& state) {
  const std::string text = Subnet(state.range(0));
  for (auto _ : state) {
    // A fresh list for each pass, so its making and its end are timed with the split.
    PartList parts;
    benchmark::DoNotOptimize(SplitText(text, '.', parts).begin());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SplitText)->Arg(0)->Arg(128 << 10);

void BM_BuildSubnetPrefix(benchmark::State& state) {
  const std::string text = Subnet(state.range(0));
  PartList parts;
  // Split once, before the timed loop, so that the figures hold the prefix build alone.
  SplitText(text, '.', parts);
  for (auto _ : state) {
    OwnedText prefix = BuildSubnetPrefix(parts);
    benchmark::DoNotOptimize(prefix.data());
  }
  // The rate counts the bytes of the whole subnet text, not those of the prefix built from it.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_BuildSubnetPrefix)->Arg(0)->Arg(128 << 10);

}  // namespace
}  // namespace tarmiq

BENCHMARK_MAIN();
