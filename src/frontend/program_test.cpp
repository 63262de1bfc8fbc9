#include "frontend/program.h"

#include <gtest/gtest.h>

#include <regex>

#include "frontend/failure.h"
#include "frontend/fake_sink.h"

namespace tarmiq {
namespace {

int lookups = 0;

LookupResult Lookup172() {
  ++lookups;
  return "172.1.1.100";
}

LookupResult FailingLookup() {
  ++lookups;
  return LookupFailure{LookupStep::Resolve, "nowhere", "Unknown host"};
}

LookupResult ExhaustedLookup() { throw std::bad_alloc(); }

LookupResult LongNameLookup() {
  return LookupFailure{LookupStep::Resolve, std::string(120, 'h'), "Unknown host"};
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { lookups = 0; }

  // Runs the whole program on the arguments; fills status, out and err.
  void Run(ArgumentList arguments, LocalAddressLookup lookup = Lookup172) {
    status = RunTarmiq([&] { return arguments; }, lookup, out, err);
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
    ArgumentList arguments;
    int status;
    std::string out;
  } cases[] = {
      {{"172.1.1.255", "255.255.255.0"}, 0, "172.1.1.0\r\n"},
      {{"172.4.3.255", "255.255.0.0"}, 1, "172.1.0.0\r\n"},
      {{"172.1.1.255"}, 0, ""},
      {{"255.255.0.0"}, 1, ""},
      {{"172.1.1.255", "255.255.255.128"}, 0, ""},
      {{"172.1.1.255", "255.0.0.0", "third"}, 0, "172.0.0.0\r\n"},
  };
  for (const auto& c : cases) {
    out = FakeSink();
    lookups = 0;
    Run(c.arguments);
    EXPECT_EQ(status, c.status) << c.arguments[0];
    EXPECT_EQ(out.Text(), c.out) << c.arguments[0];
    EXPECT_EQ(lookups, 1);
  }
}

TEST_F(ProgramTest, QueryWithoutEchoNeverTouchesStandardOutput) {
  Run({"172.1.1.255"});
  EXPECT_EQ(out.console_queries + out.attempts, 0);
}

TEST_F(ProgramTest, LookupFailureIsReportedBeforeAnyEcho) {
  Run({"172.1.1.255", "255.255.255.0"}, FailingLookup);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(std::regex_match(
      out.Text(), std::regex("Exception EHostLookupError in module [^ ]+ at [0-9A-F]{8}\\.\n"
                             "Cannot resolve the host name \"nowhere\": Unknown host\\.\r\n")))
      << out.Text();
  EXPECT_EQ(err.attempts, 0);
}

TEST_F(ProgramTest, OutOfMemoryIsReported) {
  Run({"1"}, ExhaustedLookup);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(out.Text().starts_with("Exception EOutOfMemory in module "));
  EXPECT_TRUE(out.Text().ends_with(".\nOut of memory.\r\n"));
}

TEST_F(ProgramTest, FailedUsageWriteReportsOnStandardError) {
  out = FakeSink(false, /*failing_write=*/1, /*error_number=*/112);
  Run({});
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out.writes.size(), 0u);
  EXPECT_EQ(out.attempts, 1);  // nothing is written after the failure
  EXPECT_TRUE(std::regex_match(err.Text(), std::regex("Exception EInOutError in module [^ ]+ at "
                                                      "[0-9A-F]{8}\\.\nI/O error 112\\.\r\n")))
      << err.Text();
}

TEST_F(ProgramTest, LostEchoIsAFailureNotAMatch) {
  out = FakeSink(false, /*failing_write=*/1, /*error_number=*/232);
  Run({"172.1.1.255", "255.255.255.0"});
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(err.Text().ends_with(".\nI/O error 232.\r\n")) << err.Text();
}

TEST_F(ProgramTest, ReportLostOnStandardOutputGoesToStandardError) {
  out = FakeSink(false, /*failing_write=*/1, /*error_number=*/6);
  Run({"1"}, FailingLookup);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(err.Text().starts_with("Exception EHostLookupError in module ")) << err.Text();
}

TEST_F(ProgramTest, ReportAppearsWholeOnExactlyOneStream) {
  for (int failing_write = 1; failing_write <= 3; ++failing_write) {
    out = FakeSink(false, failing_write, 112);
    err = FakeSink();
    Run({"1"}, LongNameLookup);
    EXPECT_EQ(status, 1);
    const std::string report = out.Text() + err.Text();
    EXPECT_GT(report.size(), 128u);
    EXPECT_TRUE(report.starts_with("Exception EHostLookupError in module ")) << report;
    EXPECT_TRUE(report.ends_with("\": Unknown host.\r\n")) << report;
    EXPECT_TRUE(out.Text().empty() || err.Text().empty()) << failing_write;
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

TEST(EHostLookupError, NamesTheStepTheHostAndTheReason) {
  const struct {
    LookupFailure failure;
    std::string message;
  } cases[] = {
      {{LookupStep::StartSockets, "", "error 10091"}, "Cannot start Windows Sockets: error 10091"},
      {{LookupStep::ReadHostName, "", "File name too long"},
       "Cannot read the host name: File name too long"},
      {{LookupStep::Resolve, "box", "Unknown host"}, "Cannot resolve the host name \"box\": Unknown host"},
      {{LookupStep::FindAddress, "box", ""}, "The host name \"box\" has no IPv4 address"},
      {{LookupStep::Resolve, std::string(300, 'n'), "x"},
       "Cannot resolve the host name \"" + std::string(225, 'n')},
  };
  for (const auto& c : cases) EXPECT_EQ(EHostLookupError(c.failure, nullptr).Message(), c.message);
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
    const FailureReport report(EInOutError(c.error_number, nullptr), "tarmiq", 0x1A2B);
    EXPECT_EQ(report.Text(), "Exception EInOutError in module tarmiq at 00001A2B.\n" +
                                 std::string(c.second_line) + "\r\n");
  }
  EXPECT_EQ(FailureReport(Exception("EX", "Ends here.", nullptr), "TARMIQ.EXE", 0xFFFFFFFF).Text(),
            "Exception EX in module TARMIQ.EXE at FFFFFFFF.\nEnds here.\r\n");
  EXPECT_EQ(FailureReport(Exception("EX", "", nullptr), "m", 0).Text(),
            "Exception EX in module m at 00000000.\n.\r\n");
}

}  // namespace
}  // namespace tarmiq
