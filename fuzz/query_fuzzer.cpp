// SPDX-FileCopyrightText: 2026 The tarmiq developers
//
// SPDX-License-Identifier: MIT

// The whole query on a local address and arguments taken from the input: splitting, value
// reading and the prefix build against plain reference readings of their rules, the match,
// and the echo, which appears only for the four masks and is built from the address.
//
// Input: four bytes of local address, then the subnet argument, a NUL, the mask argument.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "check.h"
#include "compare/echo.h"
#include "compare/split_text.h"
#include "compare/subnet.h"
#include "testing/fake_sink.h"
#include "frontend/program.h"

namespace {

using tarmiq::PartList;

// The value reading rules, step by step, in 64-bit arithmetic cut to 32 bits by hand. The guard
// compares the accumulated value as unsigned (never negative here), the reading the unit test
// explains: "21474836480" gives -2147483648.
std::int32_t ReferenceValue(std::string_view text) {
  // Only spaces are skipped. A tab is no digit, so it ends the reading at once with 0.
  std::size_t at = 0;
  while (at < text.size() && text[at] == ' ') ++at;
  bool negative = false;
  std::uint64_t base = 10;
  // A sign and a base mark exclude each other: after the "-" of "-$FF" the base stays 10, "$" is
  // no digit, and the value is 0.
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    negative = text[at++] == '-';
  } else if (at < text.size() && (text[at] == '$' || text[at] == 'x' || text[at] == 'X')) {
    base = 16;
    ++at;
  } else if (at + 1 < text.size() && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
    base = 16;
    at += 2;
  }
  // The largest value that may still take a digit, tested before the multiplication. Base 10 can
  // pass the signed range by a little: "2147483648" reads as -2147483648. Base 16 can fill all 32
  // bits: "$FFFFFFFF" reads as -1.
  const std::uint64_t limit = base == 10 ? 214748364 : 268435455;
  std::uint64_t value = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    std::uint64_t digit = 99;
    if (c >= '0' && c <= '9') digit = static_cast<std::uint64_t>(c - '0');
    if (base == 16 && c >= 'a' && c <= 'f') digit = static_cast<std::uint64_t>(c - 'a' + 10);
    if (base == 16 && c >= 'A' && c <= 'F') digit = static_cast<std::uint64_t>(c - 'A' + 10);
    // A stop here returns the digits read so far and skips the negation below: "-12" gives -12,
    // but "-12a" gives 12. A number too long stops the same way: "99999999999" gives 999999999.
    if (digit >= base || value > limit) return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    value = (value * base + digit) % (std::uint64_t{1} << 32);
  }
  if (negative) value = ((std::uint64_t{1} << 32) - value) % (std::uint64_t{1} << 32);
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

// The prefix build rules, component by component.
std::string ReferencePrefix(const PartList& parts) {
  std::string prefix;
  // The first component is written back as a number, the others as they were spelled: "0172.01.2"
  // gives "172.01.2". The first takes its dot even when it stands alone, so "10" gives "10.".
  for (std::size_t index = 0; index < parts.size(); ++index) {
    const std::int32_t value = ReferenceValue(parts[index]);
    if (value == 255) break;
    if (index == 0) prefix += std::to_string(value) + ".";
    else if (index == parts.size() - 1) prefix += parts[index];
    else prefix += std::string(parts[index]) + ".";
  }
  return prefix;
}

// Global because FakeLookup takes no arguments; it must be set before RunProgram is called.
std::string local_address;

tarmiq::LookupOutcome FakeLookup() { return tarmiq::AddressText(local_address); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint8_t, 4> octets{};
  for (std::size_t i = 0; i < 4 && i < size; ++i) octets[i] = data[i];
  local_address = std::to_string(octets[0]) + "." + std::to_string(octets[1]) + "." +
                  std::to_string(octets[2]) + "." + std::to_string(octets[3]);
  const std::string_view rest = size > 4 ? std::string_view(reinterpret_cast<const char*>(data) + 4, size - 4)
                                         : std::string_view();
  const std::size_t nul = rest.find('\0');
  const std::string subnet(rest.substr(0, nul));
  const std::string mask(nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1));

  PartList parts;
  tarmiq::SplitText(subnet, '.', parts);
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "." : "") + std::string(parts[i]);
  FUZZ_CHECK(joined == subnet);
  for (const std::string_view part : parts) FUZZ_CHECK(tarmiq::ReadComponentValue(part) == ReferenceValue(part));

  const tarmiq::OwnedText built = tarmiq::BuildSubnetPrefix(parts);
  const std::string prefix(built.View());
  FUZZ_CHECK(prefix == ReferencePrefix(parts));
  const bool match = tarmiq::MatchesSubnet(prefix, local_address);
  FUZZ_CHECK(match == (!prefix.empty() && local_address.starts_with(prefix)));

  PartList address_parts;
  tarmiq::SplitText(local_address, '.', address_parts);
  const auto line = tarmiq::NetworkAddressEcho(mask, address_parts);
  const std::optional<std::string> echo =
      line ? std::optional<std::string>(line->View()) : std::nullopt;
  const std::array<std::string_view, 4> masks = {"255.0.0.0", "255.255.0.0", "255.255.255.0", "255.255.255.255"};
  std::optional<std::string> expected;
  for (std::size_t kept = 1; kept <= 4; ++kept) {
    if (mask != masks[kept - 1]) continue;
    expected = "";
    for (std::size_t i = 0; i < 4; ++i) {
      *expected += (i ? "." : "") + (i < kept ? std::to_string(octets[i]) : std::string("0"));
    }
  }
  FUZZ_CHECK(echo == expected);

  if (!subnet.empty()) {
    tarmiq::FakeSink sink;
    tarmiq::LineOutput output(sink);
    const tarmiq::Outcome outcome = tarmiq::RunSteps({subnet, mask}, FakeLookup, output);
    FUZZ_CHECK(output.Close() == 0);
    const auto* status = std::get_if<tarmiq::ExitCode>(&outcome);
    FUZZ_CHECK(status != nullptr && *status == (match ? tarmiq::ExitCode::Match : tarmiq::ExitCode::NoMatch));
    FUZZ_CHECK(sink.Text() == (echo && !mask.empty() ? *echo + "\r\n" : ""));
  }
  return 0;
}
