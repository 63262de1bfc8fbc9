#include "output/line_output.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/fake_sink.h"

namespace tarmiq {
namespace {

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
  EXPECT_FALSE(output.WriteLine(""));
  EXPECT_EQ(sink.writes, (std::vector<std::string>{"one\r\n", "\r\n"}));
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.writes.size(), 2u);
}

TEST(LineOutput, WritesLinesInOneGoAsWriteLineWouldOneByOne) {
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
    EXPECT_EQ(at_once.writes, one_by_one.writes) << "console " << console;
    EXPECT_EQ(lines_output.Close(), 0);
    EXPECT_EQ(text_output.Close(), 0);
    EXPECT_EQ(at_once.writes, one_by_one.writes) << "console " << console;
  }
}

TEST(LineOutput, GivesAFailedWriteOfLinesOnceAndWritesNothingAfter) {
  FakeSink sink(false, /*failing_write=*/2, /*error_number=*/112);
  LineOutput output(sink);
  const auto failure = output.WriteLines(std::string(400, 'x') + "\r\n");
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Message(), "I/O error 112");
  EXPECT_EQ(sink.attempts, 2);
  EXPECT_FALSE(output.WriteLines("more\r\n"));
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.attempts, 2);
}

TEST(LineOutput, GivesAFailedBufferWriteAtTheEndOfThatLineOnce) {
  FakeSink sink(false, /*failing_write=*/1, /*error_number=*/112);
  LineOutput output(sink);
  EXPECT_FALSE(output.WriteLine(std::string(100, 'a')));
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

TEST(LineOutput, GivesAFailedFinalWriteFromClose) {
  FakeSink sink(false, /*failing_write=*/1, /*error_number=*/232);
  LineOutput output(sink);
  EXPECT_FALSE(output.WriteLine("172.1.1.0"));
  EXPECT_FALSE(output.Failed());
  EXPECT_EQ(output.Close(), 232);
  EXPECT_TRUE(output.Failed());
}

TEST(LineOutput, WritesTextWholeAfterWhatTheBufferHolds) {
  FakeSink sink;
  LineOutput output(sink);
  EXPECT_FALSE(output.WriteLine(std::string(100, 'a')));
  output.WriteText(std::string(300, 'r'));
  EXPECT_EQ(sink.writes, (std::vector<std::string>{std::string(100, 'a') + "\r\n",
                                                  std::string(300, 'r')}));
  EXPECT_EQ(output.Close(), 0);
  EXPECT_EQ(sink.writes.size(), 2u);
  EXPECT_EQ(sink.closes, 1);
}

TEST(LineOutput, GivesAFailureThatShowsOnlyAtClose) {
  FakeSink sink;
  sink.close_error = 29;
  LineOutput output(sink);
  EXPECT_FALSE(output.WriteLine("172.1.1.0"));
  EXPECT_EQ(output.Close(), 29);
  EXPECT_EQ(sink.Text(), "172.1.1.0\r\n");
  EXPECT_TRUE(output.Failed());
}

TEST(LineOutput, HoldsAFailureOfUncheckedTextForClose) {
  FakeSink sink(false, /*failing_write=*/1, /*error_number=*/5);
  LineOutput output(sink);
  output.WriteText(std::string(200, 'r'));
  EXPECT_TRUE(output.Failed());
  EXPECT_EQ(output.Close(), 5);
  EXPECT_EQ(sink.attempts, 1);
  EXPECT_EQ(sink.closes, 0);
}

}  // namespace
}  // namespace tarmiq
