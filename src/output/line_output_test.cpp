// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "output/line_output.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "testing/fake_sink.h"

namespace tarmiq {
namespace {

// Without a write opened_ stays false, so Close leaves the sink alone too.
TEST(LineOutput, NeverTouchesTheSinkUntilTheFirstWrite) {
  FakeSink sink;
  LineOutput output(sink);
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.console_queries, 0);
  EXPECT_EQ(sink.attempts, 0);
  EXPECT_EQ(sink.closes, 0);
}

TEST(LineOutput, BuffersIn128ByteWritesAndFlushesTheRestAtClose) {
  FakeSink sink;
  LineOutput output(sink);
  const std::string line(60, 'a');  // 62 bytes with CR LF
  // Five lines make 310 bytes: two full writes of 128, with 54 bytes left for Close.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(output.WriteLine(line));
  EXPECT_EQ(sink.console_queries, 1);
  ASSERT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.writes[0].size(), 128u);
  EXPECT_EQ(sink.writes[1].size(), 128u);
  EXPECT_EQ(output.Close(), 0);
  ASSERT_EQ(sink.writes.size(), 3u);
  std::string expected;
  for (int i = 0; i < 5; ++i) expected += line + "\r\n";
  EXPECT_EQ(sink.Text(), expected);
}

TEST(LineOutput, WritesEachLineAsItEndsOnAConsole) {
  FakeSink sink(/*console=*/true);
  LineOutput output(sink);
  EXPECT_FALSE(output.WriteLine("one"));
  // An empty line still counts as a write, of its CR LF alone.
  EXPECT_FALSE(output.WriteLine(""));
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"one\r\n", "\r\n"}));
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.writes.size(), 2u);
}

TEST(LineOutput, WritesLinesInOneGoAsWriteLineWouldOneByOne) {
  // The lengths probe the buffer's edges: 126 bytes and CR LF are exactly 128, 127 bytes leave the
  // LF for a second load on a console, and 300 bytes span more than two loads.
  const std::vector<std::string> lines = {" ", std::string(70, 'a'), "", std::string(126, 'b'),
                                          std::string(127, 'c'), std::string(300, 'd'), "end "};
  std::string joined;
  for (const std::string& line : lines) joined += line + "\r\n";
  for (const bool console : {false, true}) {
    FakeSink one_by_one(console);
    FakeSink at_once(console);
    LineOutput lines_output(one_by_one);
    LineOutput text_output(at_once);
    for (const std::string& line : lines) EXPECT_FALSE(lines_output.WriteLine(line));
    EXPECT_FALSE(text_output.WriteLines(joined));
    // Comparing before Close as well checks that both ways split the output at the same points,
    // not just that the bytes agree in the end.
    EXPECT_EQ(at_once.writes, one_by_one.writes) << "console " << console;
    EXPECT_EQ(lines_output.Close(), 0);
    EXPECT_EQ(text_output.Close(), 0);
    EXPECT_EQ(at_once.writes, one_by_one.writes) << "console " << console;
  }
}

TEST(LineOutput, GivesAFailedWriteOfLinesOnceAndWritesNothingAfter) {
  FakeSink sink(false, /*failing_write=*/2, /*error_number=*/112);
  LineOutput output(sink);
  // The 402 bytes would need three full writes and a rest of 18; the second write fails, so the
  // loop stops there and the third is never tried.
  const auto failure = output.WriteLines(std::string(400, 'x') + "\r\n");
  ASSERT_TRUE(failure);
  // InOutError has no text for 112, so the message carries the number.
  EXPECT_EQ(failure->Message(), "I/O error 112");
  EXPECT_EQ(sink.attempts, 2);
  EXPECT_FALSE(output.WriteLines("more\r\n"));
  // The failure has already been given, so Close gives 0 and does not write again.
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.attempts, 2);
}

TEST(LineOutput, GivesAFailedBufferWriteAtTheEndOfThatLineOnce) {
  FakeSink sink(false, /*failing_write=*/1, /*error_number=*/112);
  LineOutput output(sink);
  // These 102 bytes fit the buffer, so the failing write is not reached yet.
  EXPECT_FALSE(output.WriteLine(std::string(100, 'a')));
  // The first 26 bytes of this line fill the buffer and set off the write that fails; the other 74
  // and the CR LF are dropped.
  const auto failure = output.WriteLine(std::string(100, 'b'));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Kind(), FailureKind::EInOutError);
  EXPECT_EQ(failure->Message(), "I/O error 112");
  EXPECT_NE(failure->Position(), nullptr);
  EXPECT_TRUE(output.Failed());
  EXPECT_FALSE(output.WriteLine("after"));  // already given: neither written nor given again
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.attempts, 1);
}

TEST(LineOutput, WritesTextWholeAfterWhatTheBufferHolds) {
  FakeSink sink;
  LineOutput output(sink);
  EXPECT_FALSE(output.WriteLine(std::string(100, 'a')));
  // The 102 bytes held go out first, then all 300 in one write rather than in loads of 128.
  output.WriteText(std::string(300, 'r'));
  EXPECT_EQ(sink.writes, (std::vector<std::string>{std::string(100, 'a') + "\r\n",
                                                  std::string(300, 'r')}));
  EXPECT_EQ(output.Close(), 0);
  // WriteText left the buffer empty, so Close has nothing more to write and only closes the sink.
  EXPECT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.closes, 1);
}

// A failure that no WriteLine has given yet is Close's to give: of the last buffer, of the
// stream's own close, of text written unchecked.
TEST(LineOutput, GivesFromCloseAFailureNotGivenBefore) {
  const struct {
    std::string_view name;
    int failing_write;
    int error_number;
    int close_error;
    bool line;  // a line, held in the buffer; otherwise text, written at once
    // The expected number of closes: a failed write leaves the sink unclosed, so only the case
    // whose write succeeds expects one.
    int closes;
  } cases[] = {
      {"the final write", 1, 232, 0, true, 0},
      {"the stream's close", 0, 0, 29, true, 1},
      {"unchecked text", 1, 5, 0, false, 0},
  };
  for (const auto& c : cases) {
    FakeSink sink(false, c.failing_write, c.error_number);
    sink.close_error = c.close_error;
    LineOutput output(sink);
    if (c.line) {
      EXPECT_FALSE(output.WriteLine("172.1.1.0")) << c.name;
    } else {
      output.WriteText(std::string(200, 'r'));
    }
    // In each case just one of the two numbers is not 0, so the sum is the failure expected: 232,
    // 29 or 5.
    EXPECT_EQ(output.Close(), c.error_number + c.close_error) << c.name;
    EXPECT_TRUE(output.Failed()) << c.name;
    EXPECT_EQ(sink.closes, c.closes) << c.name;
    // The one write comes from Close's flush for a held line, and from WriteText itself for text.
    EXPECT_EQ(sink.attempts, 1) << c.name;
  }
}

}  // namespace
}  // namespace tarmiq
