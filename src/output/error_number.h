// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

namespace tarmiq {

// Gives the Windows error number that names the same output failure as a POSIX errno, so both
// builds report alike; an errno without a counterpart gives 0x20000000 | errno (the range
// Windows leaves to applications), which no message of the program's own can collide with.
int WindowsErrorNumber(int posix_errno);

}  // namespace tarmiq
