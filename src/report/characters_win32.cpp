#include "report/characters.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tarmiq {
namespace {

bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

}  // namespace

// GetModuleFileNameA and gethostname give names in the ANSI code page.
Character PlatformCharacter(std::string_view text) { return AnsiCharacter(text, IsAnsiLeadByte); }

}  // namespace tarmiq
