#pragma once

#include "frontend/line_output.h"

namespace tarmiq {

// Writes the 28-line usage screen to output; raises EInOutError when a line cannot be written.
void WriteUsage(LineOutput& output);

}  // namespace tarmiq
