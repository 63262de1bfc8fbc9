// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "frontend/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <optional>
#include <vector>

#include "address/lookup_failure.h"
#include "testing/fake_sink.h"

namespace tarmiq {
namespace {

// Counts the calls of the two finders below. It has to be file-wide because AddressFinder is a
// plain function pointer, which can't carry state of its own.
int lookups = 0;

LookupOutcome Lookup172() {
  ++lookups;
  return AddressText("172.1.1.100");
}

// CodePosition gives its caller's return address, here one inside this function, so the report has
// a real code offset to print.
Failure UnknownHost() { return CannotResolve("nowhere", "Unknown host", CodePosition()); }

LookupOutcome FailingLookup() {
  ++lookups;
  return UnknownHost();
}

class ProgramTest : public ::testing::Test {
 protected:
  // Each test gets a new fixture, but lookups outlives it and would carry over the count of the
  // test before.
  void SetUp() override { lookups = 0; }

  // Runs the whole program on the arguments; fills status, out and err.
  void Run(Arguments arguments, AddressFinder find_address = Lookup172) {
    // What is still in the LineOutput's buffer reaches out only when RunAndDeliver closes it, so
    // out is complete once that call returns.
    LineOutput output(out);
    status = RunAndDeliver(arguments, find_address, output, err);
  }

  FakeSink out;
  FakeSink err;
  // No ExitCode has the value -1, so a status that was never set can't pass for a result.
  int status = -1;
};

TEST_F(ProgramTest, UsageScreenWithoutArgumentsNeverLooksUp) {
  Run({});
  EXPECT_EQ(status, 255);
  EXPECT_EQ(lookups, 0);
  const std::string text = out.Text();
  EXPECT_TRUE(text.starts_with(" \r\nTARMIQ.EXE : Tarmiq Query utility"));
  EXPECT_TRUE(text.ends_with("\"172.1.0.0\" to the screen\r\n"));
  // The screen is far longer than the 128-byte buffer and goes out in several loads; with both
  // ends checked above, the line count shows that none in between was lost.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 28);
  EXPECT_EQ(err.attempts, 0);
}

TEST_F(ProgramTest, AnswersTheQueryInTheExitStatusAfterTheEcho) {
  const struct {
    Arguments arguments;
    int status;
    std::string out;
  } cases[] = {
      {{"172.1.1.255", "255.255.255.0"}, 0, "172.1.1.0\r\n"},
      {{"172.4.3.255", "255.255.0.0"}, 1, "172.1.0.0\r\n"},
      {{"172.1.1.255", ""}, 0, ""},
      {{"255.255.0.0", ""}, 1, ""},
      {{"172.1.1.255", "255.255.255.128"}, 0, ""},
      {{"10.255", "255.0.0.0"}, 1, "172.0.0.0\r\n"},
      {{"172.1.1.1", "255.255.255.255"}, 0, "172.1.1.100\r\n"},
  };
  for (const auto& c : cases) {
    // The fake keeps what earlier rows wrote, so each row needs a new one, and a count that starts
    // again from 0.
    out = FakeSink();
    lookups = 0;
    Run(c.arguments);
    EXPECT_EQ(status, c.status) << c.arguments.subnet;
    EXPECT_EQ(out.Text(), c.out) << c.arguments.subnet;
    EXPECT_EQ(lookups, 1);
  }
}

TEST_F(ProgramTest, QueryWithoutEchoNeverTouchesStandardOutput) {
  Run({"172.1.1.255", ""});
  // The counts can't cancel out, so a sum of 0 means that each is 0: closing an output that was
  // never written to leaves the sink alone too.
  EXPECT_EQ(out.console_queries + out.attempts + out.closes, 0);
}

TEST_F(ProgramTest, DeliversALookupFailureAsTheRunsOutcome) {
  Run({"172.1.1.255", "255.255.255.0"}, FailingLookup);
  EXPECT_EQ(status, 1);
  // The module name and the offset depend on the build, so only the text before and after them is
  // compared.
  EXPECT_TRUE(out.Text().starts_with("Exception EHostLookupError in module ")) << out.Text();
  EXPECT_TRUE(out.Text().ends_with("\n" "Cannot resolve the host name \"nowhere\": Unknown host.\r\n"));
  EXPECT_EQ(err.attempts, 0);
}

// Where a run's outcome lands, whole, for each way the stream behaves: the lines written
// before (which may fail and give the failure), the run's own failure, and the sink's faults.
TEST(DeliverOutcome, PutsEachReportWholeOnTheStreamThatCanTakeIt) {
  // Builds a regular expression, not plain text: message must come with its dots escaped and its
  // full stop included. The offset may be any eight hex digits but all zeros.
  const auto report = [](std::string_view kind, std::string_view message) {
    return "Exception " + std::string(kind) + " in module [^ ]+ at (?!00000000)[0-9A-F]{8}\\.\n" +
           std::string(message) + "\r\n";
  };
  const std::string unknown = report("EHostLookupError", "Cannot resolve the host name \"nowhere\": Unknown host\\.");
  // With 120 letters in the name the message alone is longer than the 128-byte buffer, and the
  // name must still appear unshortened.
  const std::string long_name = report("EHostLookupError", "Cannot resolve the host name \"h{120}\": Unknown host\\.");
  // Two such lines with their CR LF make 204 bytes, so the buffer fills and is written while
  // WriteLines is still running, and the failure comes back from there.
  const std::string usage_line(100, 'u');
  enum class Failing { None, Lookup, LongName, Memory };
  const struct {
    std::string_view name;
    std::string lines;  // written first, with WriteLines
    Failing failing;
    int failing_write;  // of the stream, 1-based; 0: none
    int error_number;
    // How much of the failing write still arrives. With 40, the 37 bytes up to the module name and
    // three of its letters are on the stream.
    std::size_t taken_by_failing_write;
    int close_error;
    int status;
    std::string out;  // patterns
    std::string err;
  } cases[] = {
      {"a query that matches", "172.1.1.0\r\n", Failing::None, 0, 0, 0, 0, 0, "172\\.1\\.1\\.0\r\n", ""},
      {"a lookup failure", "", Failing::Lookup, 0, 0, 0, 0, 1, unknown, ""},
      {"exhausted memory", "", Failing::Memory, 0, 0, 0, 0, 1, report("EOutOfMemory", "Out of memory\\."), ""},
      {"the report after what the buffer holds, in a write of its own", "172.1.1.0\r\n", Failing::Lookup,
       0, 0, 0, 0, 1, "172\\.1\\.1\\.0\r\n" + unknown, ""},
      {"a usage line that cannot be written: nothing after it", usage_line + "\r\n" + usage_line + "\r\n",
       Failing::None, 1, 112, 0, 0, 1, "", report("EInOutError", "I/O error 112\\.")},
      {"a lost echo is a failure, not a match", "172.1.1.0\r\n", Failing::None, 1, 232, 0, 0, 1, "",
       report("EInOutError", "I/O error 232\\.")},
      {"a report standard output cannot take", "", Failing::Lookup, 1, 6, 0, 0, 1, "", unknown},
      {"a report that fails after the buffer went out", "172.1.1.0\r\n", Failing::Lookup, 2, 112, 0, 0, 1,
       "172\\.1\\.1\\.0\r\n", unknown},
      {"a report longer than the buffer, whole on standard output", "", Failing::LongName, 2, 112, 0, 0, 1,
       long_name, ""},
      {"a report cut short goes whole to standard error", "", Failing::Lookup, 1, 112, 40, 0, 1,
       "Exception EHostLookupError in module [^ ]{3}", unknown},  // 40 bytes taken
      {"a failure at close is a failed final write", "172.1.1.0\r\n", Failing::None, 0, 0, 0, 29, 1,
       "172\\.1\\.1\\.0\r\n", report("EInOutError", "I/O error 29\\.")},
      {"a report on standard output whose close fails goes to both", "", Failing::Lookup, 0, 0, 0, 29, 1,
       unknown, unknown},
  };
  for (const auto& c : cases) {
    FakeSink out(false, c.failing_write, c.error_number);
    out.taken_by_failing_write = c.taken_by_failing_write;
    out.close_error = c.close_error;
    FakeSink err;
    LineOutput output(out);
    std::optional<Failure> failure = output.WriteLines(c.lines);
    // A failure of the lines comes first, as it would end a run before its own failure could
    // arise.
    if (!failure) {
      switch (c.failing) {
        case Failing::None: break;
        case Failing::Lookup: failure = UnknownHost(); break;
        case Failing::LongName: failure = CannotResolve(std::string(120, 'h'), "Unknown host", CodePosition()); break;
        case Failing::Memory: failure = OutOfMemory(CodePosition()); break;
      }
    }
    // Without a failure the outcome is Match, so a status of 1 in the table can come only from a
    // failure, never from NoMatch.
    const Outcome outcome = failure ? Outcome(*failure) : Outcome(ExitCode::Match);
    EXPECT_EQ(DeliverOutcome(output, err, outcome), c.status) << c.name;
    // regex_match must cover the whole text, so a report written twice or in part fails, and an
    // empty pattern accepts only an untouched stream.
    EXPECT_TRUE(std::regex_match(out.Text(), std::regex(c.out))) << c.name << ": " << out.Text();
    EXPECT_TRUE(std::regex_match(err.Text(), std::regex(c.err))) << c.name << ": " << err.Text();
  }
}

}  // namespace
}  // namespace tarmiq
