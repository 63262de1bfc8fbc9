// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "output/error_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace tarmiq {
namespace {

// Every error that write(2), close(2) and poll(2) document, and those a socket adds to write.
constexpr int kOutputErrors[] = {
    EAGAIN, EWOULDBLOCK, EBADF,   EDESTADDRREQ, EDQUOT,     EFAULT,    EFBIG,    EINTR,
    EINVAL, EIO,         ENOSPC,  EPERM,        EPIPE,      ENOMEM,    ECONNRESET, ENOTCONN,
    ECONNREFUSED, ECONNABORTED, ENETDOWN, ENETUNREACH, EHOSTUNREACH, ETIMEDOUT, EMSGSIZE,
    ENOBUFS, EACCES, EROFS, ENXIO, ENODEV, EISDIR,
};

// An errno without a case of its own comes back with the 0x20000000 bit set, so the upper bound
// catches any listed error that falls through to the default.
TEST(WindowsErrorNumber, NamesEveryErrorTheOutputCanGive) {
  for (const int error : kOutputErrors) {
    const int number = WindowsErrorNumber(error);
    EXPECT_LT(number, 0x20000000) << "errno " << error << " has no Windows number";
    EXPECT_GT(number, 0) << "errno " << error;
  }
}

// Each as winerror.h and winsock2.h define it: a script that reads the number looks it up there.
TEST(WindowsErrorNumber, IsWindowsOwnNumberForEachError) {
  // Holds a row for each case label of the switch, including ENOENT, EMFILE and ENFILE, which the
  // list above leaves out. A new case needs a row here as well.
  const struct {
    int posix;
    int windows;
  } cases[] = {
      {ENOENT, 2},          {EMFILE, 4},           {ENFILE, 4},          {EACCES, 5},
      {EPERM, 5},           {EISDIR, 5},           {EBADF, 6},           {ENOMEM, 8},
      {EROFS, 19},          {ENXIO, 21},           {ENODEV, 21},         {EIO, 29},
      {EINVAL, 87},         {ENOSPC, 112},         {EFBIG, 223},         {EPIPE, 232},
      {EFAULT, 487},        {EDQUOT, 1295},        {EINTR, 10004},       {EAGAIN, 10035},
      {EDESTADDRREQ, 10039}, {EMSGSIZE, 10040},    {ENETDOWN, 10050},    {ENETUNREACH, 10051},
      {ECONNABORTED, 10053}, {ECONNRESET, 10054},  {ENOBUFS, 10055},     {ENOTCONN, 10057},
      {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowsErrorNumber(c.posix), c.windows) << "errno " << c.posix;
}

TEST(WindowsErrorNumber, KeepsOthersClearOfTheMessageTable) {
  // The numbers that InOutError turns into words instead of "I/O error" and the number.
  const std::set<int> message_numbers = {2, 3, 4, 5, 100, 101, 106};
  // These errnos are mapped to 2, 4 and 5 on purpose, because the words for those numbers fit
  // them.
  const std::set<int> meant = {ENOENT, EMFILE, ENFILE, EACCES, EPERM, EISDIR};
  // An errno passed through as it is could pick up the wrong words: 3 would read "Invalid
  // filename", but it becomes 0x20000003 and is reported as a number.
  for (int posix = 1; posix < 200; ++posix) {
    if (meant.contains(posix)) continue;
    EXPECT_FALSE(message_numbers.contains(WindowsErrorNumber(posix))) << posix;
  }
  // The errno stays readable in the low bits. EHWPOISON is a Linux name, so this test builds only
  // where errno.h defines it.
  EXPECT_EQ(WindowsErrorNumber(EHWPOISON), 0x20000000 | EHWPOISON);
}

}  // namespace
}  // namespace tarmiq
