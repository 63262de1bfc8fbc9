// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "report/characters.h"
#include "text/fixed_text.h"

namespace tarmiq {

// The kinds of failure that end a run.
enum class FailureKind { EInOutError, EOutOfMemory, EHostLookupError };

// Gives the name the report gives kind.
constexpr std::string_view FailureKindName(FailureKind kind) {
  switch (kind) {
    case FailureKind::EInOutError: return "EInOutError";
    case FailureKind::EOutOfMemory: return "EOutOfMemory";
    case FailureKind::EHostLookupError: return "EHostLookupError";
  }
  return "EUnknown";  // not reached: every kind has its case
}

// Writes text, a name from outside (a host name, a file name), into destination, at most room
// bytes, so that it cannot break the report's two lines or its quotes and the escapes can be
// undone: control characters (bytes 0 to 31 and 127), "\" and the double quote as \r, \n,
// \t, \\, \" or \xHH, and each byte of a character read does not show (see characters.h)
// as \xHH. A text that does not fit is shortened between two characters, never inside one or
// its escapes, and ends in "...". Gives the bytes written.
std::size_t WriteEscaped(std::string_view text, char* destination, std::size_t room,
                         CharacterReader read = PlatformCharacter);

// A failure that ends a run with a report: its kind, its message and the code position at
// which the program found it. Held in place, so making one never allocates.
class Failure {
 public:
  static constexpr std::size_t kMessageRoom = 255;

  // Starts a failure of kind, found at position (see CodePosition), with an empty message.
  Failure(FailureKind kind, const void* position) : kind_(kind), position_(position) {}

  // Append to the message; what does not fit is cut.
  Failure& Append(std::string_view text) {
    message_.Append(text);
    return *this;
  }
  Failure& AppendNumber(int number) {
    message_.AppendNumber(number);
    return *this;
  }
  // Appends text as WriteEscaped writes it, leaving reserve bytes free for what must follow
  // it (a closing quote and a reason).
  Failure& AppendEscaped(std::string_view text, std::size_t reserve = 0);

  FailureKind Kind() const { return kind_; }
  // Gives the message, without the full stop the report adds.
  std::string_view Message() const { return message_.View(); }
  const void* Position() const { return position_; }

 private:
  FailureKind kind_;
  const void* position_;
  FixedText<kMessageRoom> message_;
};

// Gives the code position just after the call to it: where its caller found a failure.
[[gnu::noinline]] const void* CodePosition();

// Gives the output failure with the given Windows error number, found at position: its
// message is "Disk full", "I/O error 112" and the like.
Failure InOutError(int error_number, const void* position);

// Gives exhausted memory, found at position.
Failure OutOfMemory(const void* position);

// The text of a failure report, held in place.
class FailureReport {
 public:
  // The fixed pieces of a report, in order, around the kind, module name, offset and message.
  static constexpr std::string_view kException = "Exception ";
  static constexpr std::string_view kInModule = " in module ";
  static constexpr std::string_view kAt = " at ";
  static constexpr std::string_view kFirstLineEnd = ".\n";
  static constexpr std::string_view kFullStop = ".";
  static constexpr std::string_view kLineEnd = "\r\n";
  static constexpr std::size_t kKindNameRoom = 16;
  static constexpr std::size_t kModuleNameRoom = 255;
  static constexpr std::size_t kOffsetDigits = 8;
  // Every piece at its longest: the text is as large as the longest report and no larger.
  static constexpr std::size_t kLongestReport =
      kException.size() + kKindNameRoom + kInModule.size() + kModuleNameRoom + kAt.size() +
      kOffsetDigits + kFirstLineEnd.size() + Failure::kMessageRoom + kFullStop.size() +
      kLineEnd.size();

  // Formats "Exception KIND in module MODULE at OFFSET." then LF, then the message with a full
  // stop unless it has one, then CR LF; OFFSET is 8 upper-case hexadecimal digits and
  // module_name is escaped and shortened to kModuleNameRoom bytes as WriteEscaped does. A kind
  // name longer than kKindNameRoom would be cut, never written past the text.
  FailureReport(const Failure& failure, std::string_view module_name, std::uint32_t offset);

  std::string_view Text() const { return text_.View(); }

 private:
  FixedText<kLongestReport> text_;
};

}  // namespace tarmiq
