#include "frontend/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "address/lookup_failure.h"
#include "testing/fake_sink.h"

namespace tarmiq {
namespace {

int lookups = 0;

LookupResult Lookup172() {
  ++lookups;
  LookupResult result;
  std::strcpy(result.address.data(), "172.1.1.100");
  return result;
}

LookupResult FailingLookup() {
  ++lookups;
  LookupResult result;
  result.failure = CannotResolve("nowhere", "Unknown host", CodePosition());
  return result;
}

LookupResult ExhaustedLookup() {
  LookupResult result;
  result.failure = OutOfMemory(CodePosition());
  return result;
}

LookupResult LongNameLookup() {
  LookupResult result;
  result.failure = CannotResolve(std::string(120, 'h'), "Unknown host", CodePosition());
  return result;
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { lookups = 0; }

  // Runs the whole program on the arguments; fills status, out and err.
  void Run(Arguments arguments, LocalAddressLookup lookup = Lookup172) {
    LineOutput output(out);
    status = RunTarmiq(arguments, lookup, output, err);
  }

  FakeSink out;
  FakeSink err;
  int status = -1;
};

TEST_F(ProgramTest, UsageScreenWithoutArgumentsNeverLooksUp) {
  Run({});
  EXPECT_EQ(status, 255);
  EXPECT_EQ(lookups, 0);
  const std::string text = out.Text();
  EXPECT_TRUE(text.starts_with(" \r\nTARMIQ.EXE : Tarmiq Query utility"));
  EXPECT_TRUE(text.ends_with("\"172.1.0.0\" to the screen\r\n"));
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
  EXPECT_EQ(out.console_queries + out.attempts + out.closes, 0);
}

// Where each run's report must appear, whole: on standard output or on standard error.
TEST_F(ProgramTest, ReportsEachFailureWholeOnTheStreamThatCanTakeIt) {
  const auto report = [](std::string_view kind, std::string_view message) {
    return "Exception " + std::string(kind) + " in module [^ ]+ at (?!00000000)[0-9A-F]{8}\\.\n" +
           std::string(message) + "\r\n";
  };
  const struct {
    std::string_view name;
    Arguments arguments;
    LocalAddressLookup lookup;
    FakeSink out;
    int status;
    std::string out_text;
    std::string err_text;
  } cases[] = {
      {"lookup failure", {"172.1.1.255", "255.255.255.0"}, FailingLookup, FakeSink(), 1,
       report("EHostLookupError", "Cannot resolve the host name \"nowhere\": Unknown host\\."), ""},
      {"exhausted memory in the lookup", {"1", ""}, ExhaustedLookup, FakeSink(), 1,
       report("EOutOfMemory", "Out of memory\\."), ""},
      {"usage to a full disk", {}, Lookup172, FakeSink(false, 1, 112), 1, "",
       report("EInOutError", "I/O error 112\\.")},
      {"a lost echo is a failure, not a match", {"172.1.1.255", "255.255.255.0"}, Lookup172,
       FakeSink(false, 1, 232), 1, "", report("EInOutError", "I/O error 232\\.")},
      {"a report standard output cannot take", {"1", ""}, FailingLookup, FakeSink(false, 1, 6), 1, "",
       report("EHostLookupError", "Cannot resolve the host name \"nowhere\": Unknown host\\.")},
  };
  for (const auto& c : cases) {
    out = c.out;
    err = FakeSink();
    Run(c.arguments, c.lookup);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_TRUE(std::regex_match(out.Text(), std::regex(c.out_text))) << c.name << ": " << out.Text();
    EXPECT_TRUE(std::regex_match(err.Text(), std::regex(c.err_text))) << c.name << ": " << err.Text();
  }
}

TEST_F(ProgramTest, WritesNothingAfterAFailedUsageLine) {
  out = FakeSink(false, /*failing_write=*/1, /*error_number=*/112);
  Run({});
  EXPECT_EQ(out.writes.size(), 0u);
  EXPECT_EQ(out.attempts, 1);
}

TEST_F(ProgramTest, ReportAppearsWholeOnExactlyOneStream) {
  for (int failing_write = 1; failing_write <= 3; ++failing_write) {
    out = FakeSink(false, failing_write, 112);
    err = FakeSink();
    Run({"1", ""}, LongNameLookup);
    EXPECT_EQ(status, 1);
    const std::string report = out.Text() + err.Text();
    EXPECT_GT(report.size(), 128u);
    EXPECT_TRUE(report.starts_with("Exception EHostLookupError in module ")) << report;
    EXPECT_TRUE(report.ends_with("\": Unknown host.\r\n")) << report;
    EXPECT_TRUE(out.Text().empty() || err.Text().empty()) << failing_write;
  }
}

TEST_F(ProgramTest, AReportCutShortOnStandardOutputGoesWholeToStandardError) {
  // The report's own write takes 40 bytes and fails: a disk that fills within that write.
  out = FakeSink(false, /*failing_write=*/1, /*error_number=*/112);
  out.taken_by_failing_write = 40;
  Run({"1", ""}, FailingLookup);
  EXPECT_EQ(status, 1);
  const std::string report = err.Text();
  EXPECT_TRUE(report.starts_with("Exception EHostLookupError in module ")) << report;
  EXPECT_TRUE(report.ends_with("\": Unknown host.\r\n")) << report;
  EXPECT_EQ(out.Text(), report.substr(0, 40));
}

// Bytes already buffered go out first, then the report in a write of its own; a stream that
// fails to take the report leaves it whole to standard error.
TEST(FinishRun, ReportsAfterWhatTheBufferHolds) {
  const struct {
    int failing_write;
    std::size_t out_writes;
    bool report_on_error;
  } cases[] = {{0, 2, false}, {2, 1, true}, {1, 0, true}};
  const Failure failure = CannotResolve("nowhere", "Unknown host", CodePosition());
  const std::string report(FailureReport(failure).Text());
  for (const auto& c : cases) {
    FakeSink out(false, c.failing_write, 112);
    FakeSink err;
    LineOutput output(out);
    ASSERT_FALSE(output.WriteLine("172.1.1.0"));
    EXPECT_EQ(FinishRun(output, err, ExitCode::Match, &failure), 1) << c.failing_write;
    const std::vector<std::string> delivered = {"172.1.1.0\r\n", report};
    EXPECT_EQ(out.writes, std::vector<std::string>(delivered.begin(), delivered.begin() +
                                                   static_cast<std::ptrdiff_t>(c.out_writes)))
        << c.failing_write;
    EXPECT_EQ(err.Text(), c.report_on_error ? report : "") << c.failing_write;
  }
}

TEST_F(ProgramTest, FailureAtCloseIsAFailedFinalWrite) {
  out.close_error = 29;
  Run({"172.1.1.255", "255.255.255.0"});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.Text(), "172.1.1.0\r\n");
  EXPECT_EQ(out.closes, 1);
  EXPECT_TRUE(err.Text().ends_with(".\nI/O error 29.\r\n")) << err.Text();
}

}  // namespace
}  // namespace tarmiq
