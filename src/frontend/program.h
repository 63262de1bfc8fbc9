#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "address/local_address.h"
#include "compare/split_text.h"
#include "frontend/command_line.h"
#include "frontend/line_output.h"
#include "frontend/output_sink.h"

namespace tarmiq {

// The process exit status.
enum class ExitCode : int {
  Match = 0,
  NoMatch = 1,
  Failure = 1,
  Usage = 255,
};

// Gives the machine's first IPv4 address as dotted-decimal text, or why there is none.
using LocalAddressLookup = LookupResult (*)();

// The state of one query, filled in the order the query runs; the lists view the texts above.
struct QueryState {
  std::string LocalAddress;
  std::string_view SubnetArg;
  std::string_view MaskArg;
  PartList SubnetParts;
  PartList AddressParts;
  std::string SubnetPrefix;
  bool PrefixClosed = false;
};

// Runs the usage screen when arguments is empty, otherwise the query: looks up the local
// address, echoes it for a known mask and gives Match or NoMatch; raises EHostLookupError when
// the lookup fails, and what its other steps raise.
ExitCode RunProgram(std::span<const std::string> arguments, LocalAddressLookup lookup,
                    LineOutput& output);

// Runs the whole program on the given platform: reads the arguments, runs it, writes the
// failure report for anything raised (to standard error when standard output cannot take it)
// and writes out standard output; gives the exit status, 1 after any failure.
int RunTarmiq(const std::function<ArgumentList()>& read_arguments, LocalAddressLookup lookup,
              OutputSink& standard_output, OutputSink& standard_error);

}  // namespace tarmiq
