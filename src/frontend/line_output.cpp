/*
 * Gathers output in a fixed buffer and hands it to the sink when full, at each console line end,
 * ahead of WriteText's own write and at Close. Open runs before the first write and learns whether
 * the sink is a console. The first sink error stays in error_number_, after which bytes are
 * dropped and the sink is left alone.
 */
#include "frontend/line_output.h"

#include <algorithm>
#include <cstring>

#include "frontend/failure.h"

namespace tarmiq {

// Most writes fit the buffer as it stands; this path stays inline, so a line end costs two stores.
inline void LineOutput::Put(std::string_view bytes) {
  // Strictly less: a write that would exactly fill the buffer goes through PutAcrossFlushes, which
  // flushes it, so used_ is below 128 between calls.
  if (opened_ && error_number_ == 0 && bytes.size() < buffer_.size() - used_) {
    std::memcpy(buffer_.data() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
  } else {
    PutAcrossFlushes(bytes);
  }
}

void LineOutput::Open() {
  if (!opened_) {
    opened_ = true;
    console_ = sink_.IsConsole();
  }
}

void LineOutput::PutAcrossFlushes(std::string_view bytes) {
  Open();
  while (!bytes.empty() && error_number_ == 0) {
    const std::size_t count = std::min(bytes.size(), buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, bytes.data(), count);
    used_ += count;
    bytes.remove_prefix(count);
    if (used_ == buffer_.size()) Flush();
  }
}

// Must not be inlined: the return address would then be that of a frame further up.
[[gnu::noinline]] void LineOutput::WriteLine(std::string_view text) {
  const void* position = __builtin_return_address(0);
  Put(text);
  Put("\r\n");
  if (console_) Flush();
  if (error_number_ != 0 && !raised_) {
    raised_ = true;
    throw EInOutError(error_number_, position);
  }
}

void LineOutput::WriteText(std::string_view text) {
  Open();
  Flush();
  if (error_number_ == 0) error_number_ = sink_.Write(text);
}

int LineOutput::Close() {
  Flush();
  if (opened_ && error_number_ == 0) error_number_ = sink_.Close();
  return raised_ ? 0 : error_number_;
}

void LineOutput::Flush() {
  if (used_ == 0 || error_number_ != 0) return;
  error_number_ = sink_.Write({buffer_.data(), used_});
  used_ = 0;
}

}  // namespace tarmiq
