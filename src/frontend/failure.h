#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

#include "address/local_address.h"

namespace tarmiq {

// A failure that ends the run with a report; holds its text in place, so raising one
// never allocates.
class Exception {
 public:
  // Takes the failure's kind name (a static text), its message (cut at 255 bytes) and the
  // code position at which it arose.
  Exception(const char* kind, std::string_view message, const void* position) noexcept;

  // Gives the kind name, such as "EInOutError".
  const char* Kind() const noexcept { return kind_; }
  // Gives the message, without the full stop the report adds.
  std::string_view Message() const noexcept { return {message_.data(), message_length_}; }
  // Gives the code position at which the failure arose.
  const void* Position() const noexcept { return position_; }

 private:
  const char* kind_;
  std::array<char, 256> message_;
  std::size_t message_length_;
  const void* position_;
};

// An output failure, carrying the Windows error number that names it.
class EInOutError : public Exception {
 public:
  // Takes the Windows error number and the position of the failing line.
  EInOutError(int error_number, const void* position) noexcept;
  // Gives the Windows error number.
  int ErrorNumber() const noexcept { return error_number_; }

 private:
  EInOutError(int error_number, const void* position, std::array<char, 32>&& buffer) noexcept;

  int error_number_;
};

// Exhausted memory; also a std::bad_alloc, so that operator new may raise it.
class EOutOfMemory : public Exception, public std::bad_alloc {
 public:
  // Takes the position at which the allocation failed.
  explicit EOutOfMemory(const void* position) noexcept;
};

// A failure to find the machine's IPv4 address; the message names the step and host name.
class EHostLookupError : public Exception {
 public:
  // Takes the lookup's failure, whose message is cut at 255 bytes, and the position at which
  // the program found it.
  EHostLookupError(const LookupFailure& failure, const void* position) noexcept;

 private:
  EHostLookupError(const LookupFailure& failure, const void* position,
                   std::array<char, 256>&& buffer) noexcept;
};

// Gives the message of an output failure with the given Windows error number, such as
// "Disk full" or "I/O error 112"; never fails.
std::string_view InOutErrorMessage(int error_number, std::array<char, 32>& buffer) noexcept;

// The text of a failure report, held in place.
class FailureReport {
 public:
  // Formats "Exception KIND in module MODULE at POSITION." then LF, then the message with a
  // full stop unless it has one, then CR LF; module_name is cut at 255 bytes.
  FailureReport(const Exception& failure, std::string_view module_name,
                std::uint32_t position) noexcept;
  // Gives the report's bytes.
  std::string_view Text() const noexcept { return {text_.data(), length_}; }

 private:
  std::array<char, 640> text_;
  std::size_t length_ = 0;
};

}  // namespace tarmiq
