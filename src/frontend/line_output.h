#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "frontend/output_sink.h"

namespace tarmiq {

// Standard output as the program writes it: lines end in CR LF; a console gets each line as
// it ends, anything else a 128-byte buffer written whenever it fills and once more at Close.
// The sink is first touched by the first write.
class LineOutput {
 public:
  // Takes the sink to write to, which must outlive the object.
  explicit LineOutput(OutputSink& sink) : sink_(sink) {}

  // Writes text and CR LF; raises EInOutError, at the caller's position, when this line or an
  // earlier write has failed and that failure has not been raised yet.
  void WriteLine(std::string_view text);

  // Writes out what the buffer holds, then text as it is in one write of its own, so it is never
  // split between two buffer loads; never raises: a failure waits for Close.
  void WriteText(std::string_view text);

  // Writes out what the buffer holds and closes the sink, if it was ever written to; gives 0,
  // or the Windows error number of a failure not raised before. Nothing is written or closed
  // once a failure has been raised.
  int Close();

  // Gives whether a write has failed.
  bool Failed() const { return error_number_ != 0; }

 private:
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
  bool raised_ = false;
};

}  // namespace tarmiq
