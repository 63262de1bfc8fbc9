// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "report/characters.h"

namespace tarmiq {

// Host and file names are taken as UTF-8, which a terminal or log on POSIX reads them as.
Character PlatformCharacter(std::string_view text) { return Utf8Character(text); }

}  // namespace tarmiq
