// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "address/lookup_failure.h"
#include "report/module.h"
#include "testing/code_page_932.h"

// The end of the program's code, which the linker marks.
extern "C" const char etext[];

namespace tarmiq {
namespace {

// Each lookup failure is an EHostLookupError that carries the host name, escaped, between
// quotes, and the system's reason last.
TEST(HostLookupError, QuotesTheHostNameAndEndsWithTheReason) {
  const Failure with_host[] = {CannotResolve("a\rb", "Unknown host", nullptr), NoIPv4Address("a\rb", nullptr)};
  for (const Failure& failure : with_host) {
    EXPECT_EQ(failure.Kind(), FailureKind::EHostLookupError);
    EXPECT_NE(failure.Message().find("\"a\\rb\""), std::string_view::npos) << failure.Message();
  }
  EXPECT_TRUE(with_host[0].Message().ends_with("\": Unknown host")) << with_host[0].Message();
  for (Failure failure : {CannotStartSockets(nullptr), CannotReadHostName(nullptr)}) {
    EXPECT_EQ(failure.Kind(), FailureKind::EHostLookupError);
    EXPECT_TRUE(failure.Append("the reason").Message().ends_with(": the reason")) << failure.Message();
  }
}

// A host name too long for the message is shortened between two escapes or characters, marked
// with "...", and the closing quote and the reason always follow; the message is then full.
TEST(HostLookupError, ShortensALongHostNameAndKeepsTheReason) {
  const std::string control(64, '\x01');
  const std::string accented = std::string(56, '\x01') + "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
  const std::string printable(255, 'p');
  const std::string x01 = "\\x01";
  std::string escaped_accented;
  for (int n = 0; n < 51; ++n) escaped_accented += x01;
  const struct {
    Failure failure;
    std::string message;
  } cases[] = {
      // 210 bytes for the name: 51 escapes and the mark; a 52nd escape would leave no room.
      {CannotResolve(control, "Unknown host", nullptr),
       "Cannot resolve the host name \"" + escaped_accented + "...\": Unknown host"},
      {CannotResolve(accented, "Unknown host", nullptr),
       "Cannot resolve the host name \"" + escaped_accented + "...\": Unknown host"},
      {CannotResolve(std::string(205, 'a') + "\xc3\xa9", "Unknown host", nullptr),
       "Cannot resolve the host name \"" + std::string(205, 'a') + "\xc3\xa9\": Unknown host"},
      // One byte left before the mark: half of an é, or of an escape, would fit there.
      {CannotResolve(std::string(206, 'a') + "\xc3\xa9" "bbb", "Unknown host", nullptr),
       "Cannot resolve the host name \"" + std::string(206, 'a') + "...\": Unknown host"},
      {CannotResolve(std::string(206, 'a') + "\nxxx", "Unknown host", nullptr),
       "Cannot resolve the host name \"" + std::string(206, 'a') + "...\": Unknown host"},
      {CannotResolve(std::string(207, 'a') + "\nxx", "Unknown host", nullptr),
       "Cannot resolve the host name \"" + std::string(207, 'a') + "...\": Unknown host"},
      {CannotResolve(printable, "Unknown host", nullptr),
       "Cannot resolve the host name \"" + std::string(207, 'p') + "...\": Unknown host"},
      {NoIPv4Address(printable, nullptr),
       "The host name \"" + std::string(216, 'p') + "...\" has no IPv4 address"},
      {CannotResolve(std::string(210, 'a'), "Unknown host", nullptr),
       "Cannot resolve the host name \"" + std::string(210, 'a') + "\": Unknown host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.Message(), c.message);
    EXPECT_LE(c.failure.Message().size(), Failure::kMessageRoom);
  }
}

TEST(WriteEscaped, EscapesWhatCouldBreakTheReportAndShortensBetweenCharacters) {
  const struct {
    std::string_view text;
    std::size_t room;
    std::string_view written;
  } cases[] = {
      {"a\rb\nc\td\x1b" "e\x7f" "f", 30, "a\\rb\\nc\\td\\x1be\\x7ff"},
      {std::string_view("\0", 1), 4, "\\x00"},
      {"a\\nb", 10, "a\\\\nb"},             // a backslash and n is not a line feed
      {"x\": Unknown host.", 30, "x\\\": Unknown host."},
      {"abc", 3, "abc"}, {"abcd", 3, "..."}, {"abcd", 2, ".."}, {"a", 0, ""},
      {"ab\x01", 6, "ab\\x01"}, {"ab\x01", 5, "ab..."}, {"ab\\", 4, "ab\\\\"}, {"ab\\c", 4, "a..."},
      // UTF-8: a character passes whole, or is escaped byte by byte and never cut apart.
      {"\xe2\x82\xac!", 4, "\xe2\x82\xac!"}, {"\xe2\x82\xac!!", 4, "..."}, {"\xc3\xa9", 2, "\xc3\xa9"},
      {"a\xc2\x85" "b", 20, "a\\xc2\\x85b"},                    // U+0085, a C1 control
      {"a\xe2\x80\xa8" "b\xe2\x80\xa9", 40, "a\\xe2\\x80\\xa8b\\xe2\\x80\\xa9"},  // U+2028, U+2029
      {"a\xe2\x80\xa8" "b", 11, "a..."},                          // the three escapes go together
      // The bidirectional controls, which would show the line reordered, and their neighbours.
      {"x\xe2\x80\xaeqimrat", 20, "x\\xe2\\x80\\xaeqimrat"},          // U+202E
      {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f", 40, "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
      {"\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9", 40, "\\xe2\\x80\\xaa\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
      {"\xd8\x9b\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", 20,
       "\xd8\x9b\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},  // U+061B, U+200D, U+202F, U+2065, U+206A
      {"\xff", 4, "\\xff"}, {"\x80\x80", 8, "\\x80\\x80"},   // not UTF-8
      {"\xc0\x80", 8, "\\xc0\\x80"}, {"\xed\xa0\x80", 12, "\\xed\\xa0\\x80"},  // overlong, surrogate
      {"\xf4\x90\x80\x80", 16, "\\xf4\\x90\\x80\\x80"}, {"\xe2\x82", 8, "\\xe2\\x82"},  // past U+10FFFF, cut
      {"\xf0\x9f\x98\x80", 4, "\xf0\x9f\x98\x80"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    const std::size_t length = WriteEscaped(c.text, buffer, c.room, Utf8Character);
    EXPECT_EQ(std::string_view(buffer, length), c.written) << c.text << " in " << c.room;
  }
}

// The trail bytes as each double-byte code page defines them: never a control character or a
// double quote, which a lead byte before them must not hide.
TEST(IsTrailByte, FollowsEachCodePage) {
  const struct {
    unsigned code_page;
    unsigned char byte;
    bool trail;
  } cases[] = {
      {932, 0x5C, true}, {932, 0x7F, false}, {932, 0xFC, true}, {932, 0xFD, false}, {936, 0xFE, true},
      {936, 0x3F, false}, {949, 0x5C, false}, {949, 0x41, true}, {949, 0x7B, false}, {950, 0x80, false},
      {950, 0xA1, true}, {1361, 0x40, true}, {1361, 0x0A, false}, {1361, 0x22, false}, {1361, 0xFF, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsTrailByte(c.code_page, c.byte), c.trail) << c.code_page << " " << +c.byte;
}

// In a double-byte code page a character's second byte may be 0x5C, the backslash: "\x83\x5C"
// is one character, neither a separator nor a backslash to escape, and never cut apart.
TEST(WriteEscaped, KeepsDoubleByteCharactersWhole) {
  const std::string_view name = "\x83\x5C\x83\x74\x83\x67.exe";  // a katakana name
  EXPECT_EQ(FileNameOf("C:\\Tools\\\x83\x5C\x83\x74\x83\x67.exe", CodePage932Character), name);
  EXPECT_EQ(FileNameOf("C:\\Tools/a\x83\x5C", CodePage932Character), "a\x83\x5C");
  EXPECT_EQ(FileNameOf("TARMIQ.EXE", CodePage932Character), "TARMIQ.EXE");
  const struct {
    std::string_view text;
    std::size_t room;
    std::string_view written;
  } cases[] = {
      {name, 20, name},
      {"\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C", 8, "\x83\x5C\x83\x5C..."},  // not "\x83\x5C\x83\x5C\x83..."
      {"\x83\x5C\x83\x5C\x83\x5C\x83\x5C\x83\x5C", 9, "\x83\x5C\x83\x5C\x83\x5C..."},
      {"a\\b\"\x01\xa5", 20, "a\\\\b\\\"\\x01\xa5"},  // single bytes escaped, 0x80 and up shown
      // A lead byte without a trail byte after it is escaped alone, so that no reader pairs it
      // with a line feed, a double quote or what follows the name.
      {"\x83", 4, "\\x83"}, {"\x81\n", 8, "\\x81\\n"}, {"\x81\"", 8, "\\x81\\\""},
      {"\x81\x7f" "a", 12, "\\x81\\x7fa"}, {"\x81\x40", 2, "\x81\x40"},
  };
  for (const auto& c : cases) {
    char buffer[64];
    const std::size_t length = WriteEscaped(c.text, buffer, c.room, CodePage932Character);
    EXPECT_EQ(std::string_view(buffer, length), c.written) << c.text << " in " << c.room;
  }
}

TEST(Failure, AppendsNumbersInDecimal) {
  const std::pair<int, std::string_view> cases[] = {
      {0, "0"}, {7, "7"}, {-1, "-1"}, {536870913, "536870913"},
      {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"},
  };
  for (const auto& [number, text] : cases) {
    EXPECT_EQ(Failure(FailureKind::EInOutError, nullptr).AppendNumber(number).Message(), text);
  }
}

TEST(FailureReport, HasTheFixedFormAndFullStopRule) {
  const struct {
    int error_number;
    std::string_view second_line;
  } cases[] = {
      {2, "File not found."},        {3, "Invalid filename."},     {4, "Too many open files."},
      {5, "File access denied."},    {100, "Read beyond end of file."}, {101, "Disk full."},
      {106, "Invalid numeric input."}, {112, "I/O error 112."},    {0x20000001, "I/O error 536870913."},
  };
  for (const auto& c : cases) {
    const FailureReport report(InOutError(c.error_number, nullptr), "tarmiq", 0x1A2B);
    EXPECT_EQ(report.Text(), "Exception EInOutError in module tarmiq at 00001A2B.\n" +
                                 std::string(c.second_line) + "\r\n");
  }
  EXPECT_EQ(FailureReport(OutOfMemory(nullptr), "TARMIQ.EXE", 0xFFFFFFFF).Text(),
            "Exception EOutOfMemory in module TARMIQ.EXE at FFFFFFFF.\nOut of memory.\r\n");
  EXPECT_EQ(FailureReport(NoIPv4Address("h.", nullptr), "m", 0).Text(),
            "Exception EHostLookupError in module m at 00000000.\n"
            "The host name \"h.\" has no IPv4 address.\r\n");
  EXPECT_EQ(FailureReport(OutOfMemory(nullptr), "tar\nmiq (deleted)", 1).Text(),
            "Exception EOutOfMemory in module tar\\nmiq (deleted) at 00000001.\nOut of memory.\r\n");
  // A message that ends with its own full stop gets no second one.
  EXPECT_EQ(FailureReport(CannotResolve("h", "Try again later.", nullptr), "m", 0).Text(),
            "Exception EHostLookupError in module m at 00000000.\n"
            "Cannot resolve the host name \"h\": Try again later.\r\n");
}

// Every piece at its longest fills the buffer exactly, and nothing is cut.
TEST(FailureReport, HoldsTheLongestReportWhole) {
  Failure failure = CannotResolve(std::string(64, '\x01'), "Unknown host", nullptr);
  failure.Append(std::string(Failure::kMessageRoom, 'r'));
  ASSERT_EQ(failure.Message().size(), Failure::kMessageRoom);
  const std::string module = std::string(300, '\x02');
  const std::string report(FailureReport(failure, module, 0xFFFFFFFF).Text());
  EXPECT_EQ(report.size(), FailureReport::kLongestReport);
  EXPECT_TRUE(report.starts_with("Exception EHostLookupError in module \\x02")) << report;
  EXPECT_NE(report.find("\\x02... at FFFFFFFF.\nCannot resolve"), std::string::npos) << report;
  EXPECT_TRUE(report.ends_with("Unknown hostrrr.\r\n")) << report;
}

// Stores the position after the call, so the call cannot become a jump that hands
// CodePosition this function's own caller.
[[gnu::noinline]] void PositionInHere(const void*& position) { position = CodePosition(); }

// A position is its caller's, just after the call, and its offset counts from the start of the
// program's image to a place inside the program's code.
TEST(CodePosition, GivesTheCallersPlaceInsideTheProgramsCode) {
  const void* in_here = nullptr;
  PositionInHere(in_here);
  const std::uint32_t function = CodeOffset(reinterpret_cast<const void*>(&PositionInHere));
  const std::uint32_t position = CodeOffset(in_here);
  EXPECT_GT(position, function);
  EXPECT_LT(position - function, 256u);  // within that small function
  EXPECT_LT(position, CodeOffset(etext));
}

}  // namespace
}  // namespace tarmiq
