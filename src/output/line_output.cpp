// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "output/line_output.h"

#include <algorithm>

namespace tarmiq {

// Most writes fit the buffer as it stands.
inline void LineOutput::Put(std::string_view bytes) {
  // The comparison is strict so that a write which exactly fills the buffer takes the slow path,
  // which flushes it: with 126 bytes held, CR LF has 2 bytes of room and 2 < 2 fails. So used_ is
  // below 128 between calls.
  if (opened_ && error_number_ == 0 && bytes.size() < buffer_.size() - used_) {
    std::copy_n(bytes.data(), bytes.size(), buffer_.data() + used_);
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
    // Only an empty buffer may be bypassed, or these bytes would overtake those held. Off a
    // console, 300 bytes then go out as two writes of 128, and 44 stay in the buffer.
    if (used_ == 0 && bytes.size() >= buffer_.size() && !console_) {
      // A whole buffer's worth goes out as it stands: the same write, without the copy.
      error_number_ = sink_.Write({bytes.data(), buffer_.size()});
      bytes.remove_prefix(buffer_.size());
      continue;
    }
    const std::size_t count = std::min(bytes.size(), buffer_.size() - used_);
    std::copy_n(bytes.data(), count, buffer_.data() + used_);
    used_ += count;
    bytes.remove_prefix(count);
    if (used_ == buffer_.size()) Flush();
  }
}

[[gnu::noinline]] std::optional<Failure> LineOutput::WriteLine(std::string_view text) {
  Put(text);
  Put("\r\n");
  // This is read after Put because the first Put is what sets console_, even for empty text.
  if (console_) Flush();
  if (error_number_ == 0 || given_) [[likely]] return std::nullopt;
  return GiveFailure(__builtin_return_address(0));
}

[[gnu::noinline]] std::optional<Failure> LineOutput::WriteLines(std::string_view text) {
  // The choice of branch depends on console_, so the sink is asked before anything is put.
  Open();
  if (!console_) {
    Put(text);
  } else {
    while (!text.empty() && error_number_ == 0) {
      const std::size_t end = text.find('\n');
      const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
      Put({text.data(), length});
      Flush();
      text.remove_prefix(length);
    }
  }
  if (error_number_ == 0 || given_) [[likely]] return std::nullopt;
  return GiveFailure(__builtin_return_address(0));
}

// Kept out of WriteLine and WriteLines, whose every call would otherwise make room for a failure.
[[gnu::noinline, gnu::cold]] std::optional<Failure> LineOutput::GiveFailure(const void* position) {
  // error_number_ stays set, which stops later writes, while given_ keeps the same failure from
  // being given twice.
  given_ = true;
  return InOutError(error_number_, position);
}

void LineOutput::WriteText(std::string_view text) {
  Open();
  // Held bytes go first to keep the order of output.
  Flush();
  if (error_number_ == 0) error_number_ = sink_.Write(text);
}

int LineOutput::Close() {
  Flush();
  if (opened_ && error_number_ == 0) error_number_ = sink_.Close();
  return given_ ? 0 : error_number_;
}

void LineOutput::Flush() {
  if (used_ == 0 || error_number_ != 0) return;
  error_number_ = sink_.Write({buffer_.data(), used_});
  // The buffer is emptied even when the write failed; those bytes are dropped, not retried.
  used_ = 0;
}

}  // namespace tarmiq
