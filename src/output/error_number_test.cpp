#include "output/error_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace tarmiq {
namespace {

TEST(WindowsErrorNumber, MapsEveryErrnoOfWriteAndClose) {
  const std::pair<int, int> cases[] = {
      {ENOSPC, 112},  {EACCES, 5},       {EPERM, 5},          {EISDIR, 5},
      {ENOENT, 2},    {EMFILE, 4},       {ENFILE, 4},         {EBADF, 6},
      {EPIPE, 232},   {EIO, 29},         {EFBIG, 223},        {EDQUOT, 1295},
      {EAGAIN, 10035}, {EWOULDBLOCK, 10035}, {EINVAL, 87},    {ECONNREFUSED, 10061},
      {ECONNRESET, 10054}, {ENOTCONN, 10057}, {EDESTADDRREQ, 10039}, {EROFS, 19},
      {ENXIO, 21},    {ENODEV, 21},      {EINTR, 10004},      {EFAULT, 487},
  };
  for (const auto& [posix, windows] : cases) EXPECT_EQ(WindowsErrorNumber(posix), windows) << posix;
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

}  // namespace
}  // namespace tarmiq
