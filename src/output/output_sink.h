// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <string_view>

namespace tarmiq {

// A byte stream the program writes to: standard output, standard error, or a test's fake.
class OutputSink {
 public:
  // Gives whether the stream is an interactive console; asked once, at the first write.
  virtual bool IsConsole() = 0;

  // Writes all of bytes, unchanged; gives 0, or the Windows error number of the failure.
  virtual int Write(std::string_view bytes) = 0;

  // Ends the stream after its last write; gives 0, or the Windows error number of a failure
  // that shows only now (some file systems report a lost write only at close).
  virtual int Close() = 0;

 protected:
  // Sinks are never destroyed through this interface; so the process's own streams can be
  // constant-initialized objects, with no guard or exit-time destructor.
  ~OutputSink() = default;
};

}  // namespace tarmiq
