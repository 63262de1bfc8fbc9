#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Prints the address of the Debian archive this machine's apt sources name (the first that is
# not the security archive), so that nothing here names a mirror of its own. Exits 1, saying
# so, when the sources name none.
# Usage: tools/debian_archive.sh
set -uo pipefail
[ $# -eq 0 ] || { echo "usage: tools/debian_archive.sh" >&2; exit 2; }
archive=$(awk '/^URIs:/ && !/security/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null)
[ -n "$archive" ] || archive=$(awk '$1 == "deb" && !/security/ {
    for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\// && $i ~ /debian/) { print $i; exit } }' \
    /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null)
[ -n "$archive" ] || { echo "the apt sources of this machine name no Debian archive" >&2; exit 1; }
echo "$archive"
