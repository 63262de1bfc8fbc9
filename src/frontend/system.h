#pragma once

#include <cstdint>
#include <string_view>

#include "frontend/output_sink.h"

namespace tarmiq {

// Gives the process's standard output stream; it is opened by nothing but its first write.
OutputSink& StandardOutput();

// Gives the process's standard error stream, which carries only reports that standard output
// could not take.
OutputSink& StandardError();

// Gives the file name of the program's own executable, without its directory; never fails.
std::string_view ModuleFileName();

// Gives the offset of a code address from the start of the program's image, cut to 32 bits.
std::uint32_t CodeOffset(const void* address);

}  // namespace tarmiq
