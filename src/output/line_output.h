// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include "output/output_sink.h"
#include "report/failure.h"

namespace tarmiq {

// Standard output as the program writes it: lines end in CR LF; a console gets each line as
// it ends, anything else a 128-byte buffer written whenever it fills and once more at Close.
// The sink is first touched by the first write.
class LineOutput {
 public:
  // Takes the sink to write to, which must outlive the object.
  explicit constexpr LineOutput(OutputSink& sink) : sink_(sink) {}

  // Writes text and CR LF; gives EInOutError, at the caller's position, when this line or an
  // earlier write has failed and that failure has not been given yet.
  [[nodiscard]] std::optional<Failure> WriteLine(std::string_view text);

  // Writes text, lines that each end in CR LF, as WriteLine would write them one by one; gives
  // EInOutError, at the caller's position, as WriteLine does.
  [[nodiscard]] std::optional<Failure> WriteLines(std::string_view text);

  // Writes out what the buffer holds, then text as it is in one write of its own, so it is never
  // split between two buffer loads; a failure waits for Close.
  void WriteText(std::string_view text);

  // Writes out what the buffer holds and closes the sink, if it was ever written to; gives 0,
  // or the Windows error number of a failure not given before. Nothing is written or closed
  // once a failure has been given.
  int Close();

  // Gives whether a write has failed.
  bool Failed() const { return error_number_ != 0; }

 private:
  std::optional<Failure> GiveFailure(const void* position);
  void Open();
  void Put(std::string_view bytes);
  void PutAcrossFlushes(std::string_view bytes);
  void Flush();

  OutputSink& sink_;
  std::array<char, 128> buffer_;
  std::size_t used_ = 0;
  bool opened_ = false;
  bool console_ = false;
  int error_number_ = 0;
  bool given_ = false;
};

}  // namespace tarmiq
