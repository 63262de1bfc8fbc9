// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// The line output over a sink that fails at a chosen write: it never loses a byte it reports
// as written, gives each failure once, never writes after a failure it has given, and closes
// the sink once when it was written to and nothing failed.
//
// Input: a byte choosing console or file (0x80), lines written one call each or as texts of
// whole lines (0x40: WriteLines, which must do what WriteLine does) and the failing write
// (0x1F, 0: none), then operations: a byte whose low bit picks a line or WriteText and whose
// rest is the text's length.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "check.h"
#include "testing/fake_sink.h"
#include "output/line_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const bool console = (data[0] & 0x80) != 0;
  const bool whole_lines = (data[0] & 0x40) != 0;
  const int failing_write = data[0] & 0x1F;
  tarmiq::FakeSink sink(console, failing_write, 112);
  tarmiq::LineOutput output(sink);

  std::string given;  // every byte handed to the output, in order
  std::set<std::size_t> text_bounds;  // where unchecked texts begin and end in given
  int raised = 0;
  int attempts_at_raise = -1;
  for (std::size_t at = 1; at < size;) {
    const bool line = (data[at] & 1) != 0;
    const std::size_t length = std::min<std::size_t>(data[at] >> 1, size - at - 1);
    const std::string text(reinterpret_cast<const char*>(data) + at + 1, length);
    at += 1 + length;
    if (!line) {
      text_bounds.insert(given.size());
      output.WriteText(text);
      given += text;
      text_bounds.insert(given.size());
      continue;
    }
    given += text + "\r\n";
    if (const auto failure = whole_lines ? output.WriteLines(text + "\r\n") : output.WriteLine(text)) {
      FUZZ_CHECK(failure->Message() == "I/O error 112");
      ++raised;
      attempts_at_raise = sink.attempts;
    } else if (console && !output.Failed()) {
      FUZZ_CHECK(sink.Text() == given);
    }
  }
  const int closed = output.Close();

  FUZZ_CHECK(raised <= 1);
  FUZZ_CHECK(given.starts_with(sink.Text()));
  if (raised == 1) FUZZ_CHECK(sink.attempts == attempts_at_raise && closed == 0);
  const bool failed = failing_write != 0 && sink.attempts >= failing_write;
  FUZZ_CHECK(failed == (raised == 1 || closed == 112));
  if (!failed) FUZZ_CHECK(sink.Text() == given);
  FUZZ_CHECK(sink.closes == (sink.console_queries > 0 && !failed ? 1 : 0));
  if (!console) {
    // Lines go out in full buffers; only an unchecked text, written whole, or the end cuts one.
    std::size_t end = 0;
    for (const auto& write : sink.writes) {
      end += write.size();
      FUZZ_CHECK(write.size() == 128 || text_bounds.contains(end) || end == given.size());
    }
  }
  return 0;
}
