// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/failure.h"

#include <algorithm>

namespace tarmiq {
namespace {

// A byte that a reader of the report could take for a line end or for the end of a quoted
// name, or that undoing the escapes needs: control characters, "\" and the double quote.
bool MustEscape(unsigned char byte) { return byte < 32 || byte == 127 || byte == '\\' || byte == '"'; }

// Writes the escape of byte into escape: \r, \n, \t, \\, \" or \xHH; gives its length.
std::size_t Escape(unsigned char byte, char* escape) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  escape[0] = '\\';
  switch (byte) {
    case '\r': escape[1] = 'r'; return 2;
    case '\n': escape[1] = 'n'; return 2;
    case '\t': escape[1] = 't'; return 2;
    case '\\': escape[1] = '\\'; return 2;
    case '"': escape[1] = '"'; return 2;
    default:
      escape[1] = 'x';
      escape[2] = kHexDigits[byte >> 4];
      escape[3] = kHexDigits[byte & 15];
      return 4;
  }
}

// What is written for the character at the start of a text, and how many bytes of the text it
// stands for: the character as it is, or its escapes, which are never cut apart.
struct Piece {
  std::string_view written;
  std::size_t taken;
};

// A character is at most 4 bytes, each escaped in at most 4.
using EscapeRoom = char[16];

Piece NextPiece(std::string_view text, CharacterReader read, EscapeRoom& escapes) {
  const Character character = read(text);
  const bool escaped = !character.shown || (character.length == 1 && MustEscape(static_cast<unsigned char>(text[0])));
  if (!escaped) return {{text.data(), character.length}, character.length};
  std::size_t length = 0;
  for (std::size_t index = 0; index < character.length; ++index) {
    length += Escape(static_cast<unsigned char>(text[index]), escapes + length);
  }
  return {{escapes, length}, character.length};
}

}  // namespace

std::size_t WriteEscaped(std::string_view text, char* destination, std::size_t room, CharacterReader read) {
  std::size_t whole = 0;
  for (std::string_view rest = text; !rest.empty();) {
    EscapeRoom escapes;
    const Piece piece = NextPiece(rest, read, escapes);
    whole += piece.written.size();
    rest.remove_prefix(piece.taken);
  }
  constexpr std::string_view kShortened = "...";
  const bool shortened = whole > room;
  const std::size_t limit = shortened ? room - std::min(room, kShortened.size()) : room;
  std::size_t written = 0;
  while (!text.empty()) {
    EscapeRoom escapes;
    const Piece piece = NextPiece(text, read, escapes);
    if (piece.written.size() > limit - written) break;
    std::copy_n(piece.written.data(), piece.written.size(), destination + written);
    written += piece.written.size();
    text.remove_prefix(piece.taken);
  }
  if (shortened) {
    const std::size_t count = std::min(room - written, kShortened.size());
    std::copy_n(kShortened.data(), count, destination + written);
    written += count;
  }
  return written;
}

Failure& Failure::AppendEscaped(std::string_view text, std::size_t reserve) {
  const auto write = [text](char* destination, std::size_t room) { return WriteEscaped(text, destination, room); };
  message_.AppendWritten(write, message_.Free() - std::min(reserve, message_.Free()));
  return *this;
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

FailureReport::FailureReport(const Failure& failure, std::string_view module_name,
                             std::uint32_t offset) {
  static constexpr char kHexDigits[] = "0123456789ABCDEF";
  char position[kOffsetDigits];
  for (std::size_t digit = kOffsetDigits; digit-- != 0; offset >>= 4) {
    position[digit] = kHexDigits[offset & 15];
  }

  const std::string_view message = failure.Message();
  const auto write_module = [module_name](char* destination, std::size_t room) {
    return WriteEscaped(module_name, destination, room);
  };
  // The rooms add up to the text's, so only a piece longer than its room is ever cut.
  text_.Append(kException)
      .Append(FailureKindName(failure.Kind()).substr(0, kKindNameRoom))
      .Append(kInModule)
      .AppendWritten(write_module, kModuleNameRoom)
      .Append(kAt)
      .Append({position, sizeof position})
      .Append(kFirstLineEnd)
      .Append(message);
  if (!message.ends_with('.')) text_.Append(kFullStop);
  text_.Append(kLineEnd);
}

}  // namespace tarmiq
