// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "output/output_sink.h"

namespace tarmiq {

// An output sink for tests: keeps every write apart and fails the chosen one, after taking the
// first taken_by_failing_write bytes of it, as a disk that fills within a write does.
class FakeSink final : public OutputSink {
 public:
  // Takes whether it acts as a console, the 1-based write that fails (0: none) and its error.
  explicit FakeSink(bool console = false, int failing_write = 0, int error_number = 112)
      : console_(console), failing_write_(failing_write), error_number_(error_number) {}

  bool IsConsole() override {
    ++console_queries;
    return console_;
  }

  int Write(std::string_view bytes) override {
    ++attempts;
    if (attempts == failing_write_) {
      if (taken_by_failing_write != 0) {
        writes.emplace_back(bytes.data(), std::min(bytes.size(), taken_by_failing_write));
      }
      return error_number_;
    }
    writes.emplace_back(bytes);
    return 0;
  }

  int Close() override {
    ++closes;
    return close_error;
  }

  // Gives everything written, joined.
  std::string Text() const {
    std::string text;
    for (const auto& write : writes) text += write;
    return text;
  }

  std::vector<std::string> writes;
  int attempts = 0;
  int console_queries = 0;
  int closes = 0;
  int close_error = 0;
  std::size_t taken_by_failing_write = 0;

 private:
  bool console_;
  int failing_write_;
  int error_number_;
};

}  // namespace tarmiq
