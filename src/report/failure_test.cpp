#include "report/failure.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "address/local_address.h"

namespace tarmiq {
namespace {

TEST(HostLookupError, NamesTheStepTheHostAndTheReason) {
  const struct {
    Failure failure;
    std::string message;
  } cases[] = {
      {CannotStartSockets(nullptr).Append("error ").AppendNumber(10091),
       "Cannot start Windows Sockets: error 10091"},
      {CannotReadHostName(nullptr).Append("File name too long"),
       "Cannot read the host name: File name too long"},
      {CannotResolve("box", nullptr).Append("Unknown host"),
       "Cannot resolve the host name \"box\": Unknown host"},
      {NoIPv4Address("box", nullptr), "The host name \"box\" has no IPv4 address"},
      {CannotResolve(std::string(300, 'n'), nullptr).Append("x"),
       "Cannot resolve the host name \"" + std::string(225, 'n')},
      {CannotResolve("a\rb\nc\td\x1b" "e\x7f" "f\xff", nullptr).Append("Unknown host"),
       "Cannot resolve the host name \"a\\rb\\nc\\td\\x1be\\x7ff\xff\": Unknown host"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.failure.Kind(), FailureKind::EHostLookupError);
    EXPECT_EQ(c.failure.Message(), c.message);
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
  const std::string long_module(300, 'm');
  EXPECT_EQ(FailureReport(OutOfMemory(nullptr), long_module, 1).Text(),
            "Exception EOutOfMemory in module " + std::string(255, 'm') +
                " at 00000001.\nOut of memory.\r\n");
}

TEST(FailureReport, PositionsItsOwnFailuresInsideTheProgram) {
  const Failure failure = InOutError(112, CodePosition());
  const std::string report(FailureReport(failure).Text());
  EXPECT_EQ(report.find(" at 00000000."), std::string::npos) << report;
}

}  // namespace
}  // namespace tarmiq
