#include "report/failure.h"

#include <algorithm>
#include "base/copy_bytes.h"
#include "report/module.h"

namespace tarmiq {

void Failure::Put(char character) {
  if (length_ < message_.size()) message_[length_++] = character;
}

Failure& Failure::Append(std::string_view text) {
  const std::size_t count = std::min(text.size(), message_.size() - length_);
  CopyBytes(message_.data() + length_, text.data(), count);
  length_ += count;
  return *this;
}

Failure& Failure::AppendNumber(int number) {
  // Digits are made from the unsigned magnitude, so the most negative number needs no case.
  unsigned magnitude = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  char digits[10];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (number < 0) Put('-');
  while (count != 0) Put(digits[--count]);
  return *this;
}

Failure& Failure::AppendEscaped(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  for (const char character : text) {
    const auto byte = static_cast<unsigned char>(character);
    if (byte >= 32 && byte != 127) {
      Put(character);
      continue;
    }
    Put('\\');
    switch (character) {
      case '\r': Put('r'); break;
      case '\n': Put('n'); break;
      case '\t': Put('t'); break;
      default:
        Put('x');
        Put(kHexDigits[byte >> 4]);
        Put(kHexDigits[byte & 15]);
    }
  }
  return *this;
}

std::string_view Failure::KindName() const {
  switch (kind_) {
    case FailureKind::EInOutError: return "EInOutError";
    case FailureKind::EOutOfMemory: return "EOutOfMemory";
    case FailureKind::EHostLookupError: return "EHostLookupError";
  }
  return "Exception";
}

const void* CodePosition() { return __builtin_return_address(0); }

Failure InOutError(int error_number, const void* position) {
  Failure failure(FailureKind::EInOutError, position);
  switch (error_number) {
    case 2: return failure.Append("File not found");
    case 3: return failure.Append("Invalid filename");
    case 4: return failure.Append("Too many open files");
    case 5: return failure.Append("File access denied");
    case 100: return failure.Append("Read beyond end of file");
    case 101: return failure.Append("Disk full");
    case 106: return failure.Append("Invalid numeric input");
    default: return failure.Append("I/O error ").AppendNumber(error_number);
  }
}

Failure OutOfMemory(const void* position) {
  return Failure(FailureKind::EOutOfMemory, position).Append("Out of memory");
}

void FailureReport::Put(std::string_view text) {
  const std::size_t count = std::min(text.size(), text_.size() - length_);
  CopyBytes(text_.data() + length_, text.data(), count);
  length_ += count;
}

FailureReport::FailureReport(const Failure& failure, std::string_view module_name,
                             std::uint32_t offset) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  char position[8];
  for (int digit = 7; digit >= 0; --digit, offset >>= 4) position[digit] = kHexDigits[offset & 15];

  const std::string_view message = failure.Message();
  Put("Exception ");
  Put(failure.KindName());
  Put(" in module ");
  Put({module_name.data(), std::min<std::size_t>(module_name.size(), 255)});
  Put(" at ");
  Put({position, sizeof position});
  Put(".\n");
  Put(message);
  if (!message.ends_with('.')) Put(".");
  Put("\r\n");
}

FailureReport::FailureReport(const Failure& failure)
    : FailureReport(failure, ModuleFileName(), CodeOffset(failure.Position())) {}

}  // namespace tarmiq
