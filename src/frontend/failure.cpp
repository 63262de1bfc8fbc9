/*
 * Turns failures into text held in fixed buffers, without throwing. Each kind of exception first
 * composes its message, from a fixed text or in a scratch buffer, and the base class then copies
 * it into its own storage. FailureReport later joins the kind, the module, the position and that
 * message into the final report. Text that does not fit is cut, so lengths are clamped at the
 * steps where input can be too long.
 */
#include "frontend/failure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tarmiq {

// Copies the message, so the caller's text may be gone afterwards. What exceeds message_ is cut,
// and the length is kept because no terminator is added.
Exception::Exception(const char* kind, std::string_view message, const void* position) noexcept
    : kind_(kind),
      message_length_(std::min(message.size(), message_.size())),
      position_(position) {
  std::memcpy(message_.data(), message.data(), message_length_);
}

// The empty braces create a temporary buffer that lives until the constructor called here has
// returned, long enough for the base class to copy a message composed in it.
EInOutError::EInOutError(int error_number, const void* position) noexcept
    : EInOutError(error_number, position, {}) {}

EInOutError::EInOutError(int error_number, const void* position,
                         std::array<char, 32>&& buffer) noexcept
    : Exception("EInOutError", InOutErrorMessage(error_number, buffer), position),
      error_number_(error_number) {}

EOutOfMemory::EOutOfMemory(const void* position) noexcept
    : Exception("EOutOfMemory", "Out of memory", position) {}

namespace {

// The returned view points into buffer, which must outlive it. Names and reasons are printed with
// an explicit length because a string view need not end in a terminator.
std::string_view LookupFailureMessage(const LookupFailure& failure,
                                      std::array<char, 256>& buffer) noexcept {
  const auto name_length = static_cast<int>(failure.host_name.size());
  const auto reason_length = static_cast<int>(failure.reason.size());
  const char* name = failure.host_name.data();
  const char* reason = failure.reason.data();
  int length = 0;
  switch (failure.step) {
    case LookupStep::StartSockets:
      length = std::snprintf(buffer.data(), buffer.size(), "Cannot start Windows Sockets: %.*s",
                             reason_length, reason);
      break;
    case LookupStep::ReadHostName:
      length = std::snprintf(buffer.data(), buffer.size(), "Cannot read the host name: %.*s",
                             reason_length, reason);
      break;
    case LookupStep::Resolve:
      length = std::snprintf(buffer.data(), buffer.size(),
                             "Cannot resolve the host name \"%.*s\": %.*s", name_length, name,
                             reason_length, reason);
      break;
    case LookupStep::FindAddress:
      length = std::snprintf(buffer.data(), buffer.size(),
                             "The host name \"%.*s\" has no IPv4 address", name_length, name);
      break;
  }
  // snprintf returns the length the whole text would have had, or a negative number on error. The
  // clamp turns these into at most 255 characters, the last byte being the terminator, or into an
  // empty message.
  return {buffer.data(), std::min(static_cast<std::size_t>(std::max(length, 0)), buffer.size() - 1)};
}

}  // namespace

EHostLookupError::EHostLookupError(const LookupFailure& failure, const void* position) noexcept
    : EHostLookupError(failure, position, {}) {}

EHostLookupError::EHostLookupError(const LookupFailure& failure, const void* position,
                                   std::array<char, 256>&& buffer) noexcept
    : Exception("EHostLookupError", LookupFailureMessage(failure, buffer), position) {}

// The view is either a literal or a text in buffer, so callers must keep buffer alive while they
// use it.
std::string_view InOutErrorMessage(int error_number, std::array<char, 32>& buffer) noexcept {
  switch (error_number) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: {
      // Needs no clamp: "I/O error " and the longest int, -2147483648, make 21 characters.
      const int length = std::snprintf(buffer.data(), buffer.size(), "I/O error %d", error_number);
      return {buffer.data(), static_cast<std::size_t>(length)};
    }
  }
}

// Error 101 at 0x1234 in a module M gives "Exception EInOutError in module M at 00001234." and, on
// the next line, "Disk full.". The module name is cut at 255 characters.
FailureReport::FailureReport(const Exception& failure, std::string_view module_name,
                             std::uint32_t position) noexcept {
  const std::string_view message = failure.Message();
  // Keeps a message that already ends in a full stop from getting a second one.
  const bool has_full_stop = message.ends_with('.');
  const int length = std::snprintf(
      text_.data(), text_.size(), "Exception %s in module %.*s at %08X.\n%.*s%s\r\n",
      failure.Kind(), static_cast<int>(std::min<std::size_t>(module_name.size(), 255)),
      module_name.data(), static_cast<unsigned>(position), static_cast<int>(message.size()),
      message.data(), has_full_stop ? "" : ".");
  // A report that was cut counts only the characters stored, without the terminator.
  length_ = std::min(static_cast<std::size_t>(std::max(length, 0)), text_.size() - 1);
}

}  // namespace tarmiq
