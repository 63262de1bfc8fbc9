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

// A fallback number has the bit 0x20000000 set, so a number below it shows that the errno has a
// real Windows counterpart.
TEST(WindowsErrorNumber, NamesEveryErrorTheOutputCanGive) {
  for (const int error : kOutputErrors) {
    const int number = WindowsErrorNumber(error);
    EXPECT_LT(number, 0x20000000) << "errno " << error << " has no Windows number";
    EXPECT_GT(number, 0) << "errno " << error;
  }
}

TEST(WindowsErrorNumber, KeepsOthersClearOfTheMessageTable) {
  // These are the numbers for which InOutError has a text of its own; a case added there belongs
  // here too.
  const std::set<int> message_numbers = {2, 3, 4, 5, 100, 101, 106};
  // These errnos may share a number with the table, so the loop skips them; for the rest, a match
  // would report the wrong message.
  const std::set<int> meant = {ENOENT, EMFILE, ENFILE, EACCES, EPERM, EISDIR};
  for (int posix = 1; posix < 200; ++posix) {
    if (meant.contains(posix)) continue;
    EXPECT_FALSE(message_numbers.contains(WindowsErrorNumber(posix))) << posix;
  }
  // The fallback has to keep the errno readable in its low bits.
  EXPECT_EQ(WindowsErrorNumber(EHWPOISON), 0x20000000 | EHWPOISON);
}

}  // namespace
}  // namespace tarmiq
