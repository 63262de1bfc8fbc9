/*
 * Checks that the known errno values map to their Windows numbers, and that the others stay clear
 * of the numbers that have a message of their own.
 */
#include "frontend/error_number.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <set>

namespace tarmiq {
namespace {

TEST(WindowsErrorNumber, MapsErrnoAndKeepsOthersClearOfTheMessageTable) {
  const std::pair<int, int> cases[] = {
      {ENOSPC, 112}, {EACCES, 5}, {EPERM, 5},  {ENOENT, 2},   {EMFILE, 4},
      {ENFILE, 4},   {EBADF, 6},  {EPIPE, 232}, {EIO, 29},
  };
  for (const auto& [posix, windows] : cases) EXPECT_EQ(WindowsErrorNumber(posix), windows) << posix;
  const std::set<int> mapped = {ENOSPC, EACCES, EPERM, ENOENT, EMFILE, ENFILE, EBADF, EPIPE, EIO};
  // The numbers for which InOutErrorMessage has a fixed text. Unchanged, errno 3 would read as
  // "Invalid filename"; with the added bit it becomes 536870915.
  const std::set<int> message_numbers = {2, 3, 4, 5, 100, 101, 106};
  for (int posix = 1; posix < 200; ++posix) {
    // Mapped values may share a number with the table on purpose, as EACCES does with 5.
    if (mapped.contains(posix)) continue;
    EXPECT_FALSE(message_numbers.contains(WindowsErrorNumber(posix))) << posix;
  }
}

}  // namespace
}  // namespace tarmiq
