#include "output/error_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "report/failure.h"

namespace tarmiq {
namespace {

// Every error that write(2), close(2) and poll(2) document, and those a socket adds to write.
constexpr int kOutputErrors[] = {
    EAGAIN, EWOULDBLOCK, EBADF,   EDESTADDRREQ, EDQUOT,     EFAULT,    EFBIG,    EINTR,
    EINVAL, EIO,         ENOSPC,  EPERM,        EPIPE,      ENOMEM,    ECONNRESET, ENOTCONN,
    ECONNREFUSED, ECONNABORTED, ENETDOWN, ENETUNREACH, EHOSTUNREACH, ETIMEDOUT, EMSGSIZE,
    ENOBUFS, EACCES, EROFS, ENXIO, ENODEV, EISDIR,
};

TEST(WindowsErrorNumber, NamesEveryErrorTheOutputCanGive) {
  for (const int error : kOutputErrors) {
    const int number = WindowsErrorNumber(error);
    EXPECT_LT(number, 0x20000000) << "errno " << error << " has no Windows number";
    EXPECT_GT(number, 0) << "errno " << error;
    const std::string message(InOutError(number, nullptr).Message());
    EXPECT_FALSE(message.empty()) << "errno " << error;
  }
}

TEST(WindowsErrorNumber, KeepsOthersClearOfTheMessageTable) {
  const std::set<int> message_numbers = {2, 3, 4, 5, 100, 101, 106};
  const std::set<int> meant = {ENOENT, EMFILE, ENFILE, EACCES, EPERM, EISDIR};
  for (int posix = 1; posix < 200; ++posix) {
    if (meant.contains(posix)) continue;
    EXPECT_FALSE(message_numbers.contains(WindowsErrorNumber(posix))) << posix;
  }
  EXPECT_EQ(WindowsErrorNumber(EHWPOISON), 0x20000000 | EHWPOISON);
}

// The README names the numbers a user meets most; each must be the failure it says.
TEST(WindowsErrorNumber, GivesTheNumbersTheReadmeNames) {
  std::ifstream readme(TARMIQ_SOURCE_DIR "/README.md");
  std::stringstream stream;
  stream << readme.rdbuf();
  const std::string text = stream.str();
  std::smatch row;
  ASSERT_TRUE(std::regex_search(text, row, std::regex("\\| `EInOutError` \\|[^\\n]*")));
  const struct {
    std::string words;
    int error;
  } cases[] = {
      {"112: disk full", ENOSPC},
      {"232: the pipe's reader has gone", EPIPE},
      {"6: no standard output", EBADF},
      {"223: a file-size limit", EFBIG},
      {"29: a write fault", EIO},
  };
  for (const auto& c : cases) {
    EXPECT_NE(row.str().find(c.words), std::string::npos) << "the README no longer says " << c.words;
    EXPECT_EQ(WindowsErrorNumber(c.error), std::stoi(c.words)) << c.words;
  }
}

}  // namespace
}  // namespace tarmiq
