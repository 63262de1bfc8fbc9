// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <optional>

#include "output/line_output.h"
#include "report/failure.h"

namespace tarmiq {

// Writes the 28-line usage screen to output; gives EInOutError when it cannot be written, and
// writes nothing after the failed write.
[[nodiscard]] std::optional<Failure> WriteUsage(LineOutput& output);

}  // namespace tarmiq
