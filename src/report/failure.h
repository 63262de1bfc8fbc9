#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarmiq {

// The kinds of failure that end a run; the report names them as written here.
enum class FailureKind { EInOutError, EOutOfMemory, EHostLookupError };

// A failure that ends the run with a report: its kind, its message and the code position at
// which the program found it. Held in place, so making one never allocates.
class Failure {
 public:
  // Starts a failure of kind, found at position (see CodePosition), with an empty message.
  Failure(FailureKind kind, const void* position) : kind_(kind), position_(position) {}

  // Append to the message; what does not fit its 255 bytes is cut.
  Failure& Append(std::string_view text);
  Failure& AppendNumber(int number);
  // Writes each control character (bytes 1 to 31 and 127) as \r, \n, \t or \xHH, so that a
  // text from outside (a host name) cannot break the report's two lines.
  Failure& AppendEscaped(std::string_view text);

  FailureKind Kind() const { return kind_; }
  // Gives "EInOutError", "EOutOfMemory" or "EHostLookupError".
  std::string_view KindName() const;
  // Gives the message, without the full stop the report adds.
  std::string_view Message() const { return {message_.data(), length_}; }
  const void* Position() const { return position_; }

 private:
  void Put(char character);

  FailureKind kind_;
  const void* position_;
  std::size_t length_ = 0;
  std::array<char, 255> message_;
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
  // Formats "Exception KIND in module MODULE at OFFSET." then LF, then the message with a full
  // stop unless it has one, then CR LF; OFFSET is 8 upper-case hexadecimal digits and
  // module_name is cut at 255 bytes.
  FailureReport(const Failure& failure, std::string_view module_name, std::uint32_t offset);
  // Formats the report of failure with the program's own file name and the failure's offset
  // into the program's image.
  explicit FailureReport(const Failure& failure);

  std::string_view Text() const { return {text_.data(), length_}; }

 private:
  void Put(std::string_view text);

  std::array<char, 640> text_;
  std::size_t length_ = 0;
};

}  // namespace tarmiq
