// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "output/standard_streams.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>

namespace tarmiq {
namespace {

class HandleSink final : public OutputSink {
 public:
  explicit constexpr HandleSink(DWORD which) : which_(which) {}

  // FILE_TYPE_CHAR covers character devices in general, so NUL also gets each line as it ends.
  bool IsConsole() override { return GetFileType(Handle()) == FILE_TYPE_CHAR; }

  int Write(std::string_view bytes) override {
    const HANDLE handle = Handle();
    // GetStdHandle gives null when the process has no such stream and INVALID_HANDLE_VALUE when it
    // fails.
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    while (!bytes.empty()) {
      DWORD written = 0;
      // WriteFile takes a 32-bit count; the cap of 1 GiB keeps the cast from truncating, and the
      // loop sends the rest.
      const auto count = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
      if (!WriteFile(handle, bytes.data(), count, &written, nullptr)) {
        return static_cast<int>(GetLastError());
      }
      // A stream that takes nothing would be retried forever.
      if (written == 0) return ERROR_WRITE_FAULT;
      bytes.remove_prefix(written);
    }
    return 0;
  }

  // WriteFile reports every failure at the write itself.
  int Close() override { return 0; }

 private:
  // The handle is looked up at each use, since a constexpr constructor cannot call GetStdHandle;
  // only the stream's identifier is stored.
  HANDLE Handle() const { return GetStdHandle(which_); }

  DWORD which_;
};

constinit HandleSink standard_output(STD_OUTPUT_HANDLE);
constinit HandleSink standard_error(STD_ERROR_HANDLE);

}  // namespace

OutputSink& StandardOutput() { return standard_output; }

OutputSink& StandardError() { return standard_error; }

}  // namespace tarmiq
