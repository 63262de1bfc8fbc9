// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "output/standard_streams.h"

#include <errno.h>
#include <poll.h>
#include <unistd.h>

#include "output/error_number.h"

namespace tarmiq {
namespace {

class DescriptorSink final : public OutputSink {
 public:
  explicit constexpr DescriptorSink(int descriptor) : descriptor_(descriptor) {}

  bool IsConsole() override { return isatty(descriptor_) == 1; }

  int Write(std::string_view bytes) override {
    while (!bytes.empty()) {
      const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (written == 0) {
        // A stream that takes nothing would be retried forever: a write fault.
        return WindowsErrorNumber(EIO);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A caller may hand over a non-blocking stream: wait for room as a blocking one would.
        if (const int error_number = WaitForRoom(); error_number != 0) return error_number;
      } else if (errno != EINTR) {
        return WindowsErrorNumber(errno);
      }
    }
    return 0;
  }

  int Close() override { return close(descriptor_) == 0 ? 0 : WindowsErrorNumber(errno); }

 private:
  // Gives 0 once the stream can take more, or has failed (the next write tells how).
  int WaitForRoom() const {
    pollfd entry = {descriptor_, POLLOUT, 0};
    while (poll(&entry, 1, -1) < 0) {
      if (errno != EINTR) return WindowsErrorNumber(errno);
    }
    return 0;
  }

  int descriptor_;
};

constinit DescriptorSink standard_output(STDOUT_FILENO);
constinit DescriptorSink standard_error(STDERR_FILENO);

}  // namespace

OutputSink& StandardOutput() { return standard_output; }

OutputSink& StandardError() { return standard_error; }

}  // namespace tarmiq
