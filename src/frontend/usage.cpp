// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

#include "frontend/usage.h"

#include <string_view>

namespace tarmiq {
namespace {

// One text, its lines ended by CR LF, written in one go. Blank lines are one space, and some
// lines keep a trailing space: callers compare these bytes.
constexpr std::string_view kUsage =
    " \r\n"
    "TARMIQ.EXE : Tarmiq Query utility             : by Kelvaric\r\n"
    " \r\n"
    "Usage: TARMIQ [SUBNET] [SUBNET MASK]\r\n"
    " \r\n"
    "TARMIQ.EXE compares the SUBNET value input to the local IP address\r\n"
    "and returns an ERRORLEVEL indicating whether the IP Address is \r\n"
    "on that subnet. Additionally, the SUBNET MASK parameter may be\r\n"
    "used, this parameter causes the program to echo the IP Address\r\n"
    "using the subnet mask value\r\n"
    " \r\n"
    "SUBNET = the target subnet for which to test.\r\n"
    "SUBNET MASK = optional parameter, the mask to  use when echoing \r\n"
    "the IP Address, the mask must be: 255.0.0.0, 255.255.0.0, 255.255.255.0\r\n"
    "or 255.255.255.255.\r\n"
    " \r\n"
    "ERRORLEVEL 0 indicates the subnet matches\r\n"
    "ERRORLEVEL 1 indicates the subnet does not match\r\n"
    " \r\n"
    "Example 1: Assume the target machine has an IP Address of 172.1.1.100\r\n"
    "Issuing the following command \"TARMIQ 172.1.1.255 255.255.255.0\r\n"
    "Would return an ERRORLEVEL 0 indicating a match, additionally the \r\n"
    "program would echo the value \"172.1.1.0\" to the screen\r\n"
    " \r\n"
    "Example 2: Assume the target machine has an IP Address of 172.1.1.100\r\n"
    "Issuing the following command \"TARMIQ 172.4.3.255 255.255.0.0\r\n"
    "Would return an ERRORLEVEL 1 indicating that it did not match, additionally\r\n"
    "program would echo the value \"172.1.0.0\" to the screen\r\n";

}  // namespace

std::optional<Failure> WriteUsage(LineOutput& output) { return output.WriteLines(kUsage); }

}  // namespace tarmiq
