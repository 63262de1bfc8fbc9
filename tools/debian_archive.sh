#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Prints the address of the Debian archive this machine's apt sources name: the first source of
# the machine's own release (its codename among the suites), not the security archive, so that
# nothing here names a mirror of its own and other vendors' sources are passed over. Exits 1,
# saying so, when the sources name none.
# Usage: tools/debian_archive.sh
set -uo pipefail
[ $# -eq 0 ] || { echo "usage: tools/debian_archive.sh" >&2; exit 2; }
. /etc/os-release
codename=${VERSION_CODENAME:-bookworm}
# deb822 stanzas: the URIs of the first whose Suites hold the codename.
archive=$(awk -v codename="$codename" '
  function take() {
    if (!found && suites ~ ("(^| )" codename "( |$)") && uris !~ /security/ && uris != "") {
      split(uris, u, " "); print u[1]; found = 1
    }
  }
  FNR == 1 || /^[ \t]*$/ { take(); uris = suites = "" }
  /^URIs:/ { uris = $0; sub(/^URIs:[ \t]*/, "", uris) }
  /^Suites:/ { suites = $0; sub(/^Suites:[ \t]*/, "", suites) }
  END { take() }' /etc/apt/sources.list.d/*.sources 2>/dev/null)
# One-line sources: deb [options] URI codename components...
[ -n "$archive" ] || archive=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk -v codename="$codename" '
  $1 == "deb" && !/security/ { sub(/\[[^]]*\][ \t]*/, ""); if ($3 == codename) { print $2; exit } }')
[ -n "$archive" ] || { echo "the apt sources of this machine name no archive of $codename" >&2; exit 1; }
echo "$archive"
