// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#pragma once

#include <cstdint>
#include <string_view>

namespace tarmiq {

// Gives the file name of the program's own executable, without its directory; never fails.
// Where the system cannot tell it (no /proc, a path longer than it gives), the last part of
// the name the program was started by, as given to RememberInvocationName.
std::string_view ModuleFileName();

// Keeps the name the program was started by (its argv[0], which may be null) for
// ModuleFileName; the entry point gives it once, before anything can fail.
void RememberInvocationName(const char* name);

// Gives the offset of a code address from the start of the program's image, cut to 32 bits.
std::uint32_t CodeOffset(const void* address);

}  // namespace tarmiq
