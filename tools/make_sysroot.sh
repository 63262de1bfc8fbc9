#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes FOLDER a sysroot of Debian 11 (bullseye) for ARCHITECTURE (amd64 or arm64): its C
# library (glibc 2.31) with headers, start-up files and name-service modules, and the kernel's
# headers, so that programs built against it run on every Linux whose C library is as old.
# The packages come from the archive this machine's apt sources name, through a private apt
# configuration that reads and changes none of the machine's own; apt checks them against the
# archive's signed index, and the keyring of Debian's archive keys. Needs no root. The folder is
# made whole or not at all: it appears once everything is in it.
# Usage: tools/make_sysroot.sh ARCHITECTURE FOLDER
set -euo pipefail
[ $# -eq 2 ] && [[ $1 == amd64 || $1 == arm64 ]] ||
  { echo "usage: tools/make_sysroot.sh amd64|arm64 FOLDER" >&2; exit 2; }
architecture=$1 folder=$2
suite=bullseye
packages=(libc6 libc6-dev linux-libc-dev)
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
[ -r "$keyring" ] || { echo "$keyring is missing: install debian-archive-keyring" >&2; exit 1; }
archive=$("$(dirname "$0")/debian_archive.sh")

mkdir -p "$(dirname "$folder")"
work=$(mktemp -d "$folder.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/apt/lists/partial" "$work/apt/cache/archives/partial" "$work/apt/etc/preferences.d" \
         "$work/apt/etc/sources.list.d" "$work/debs" "$work/root"
: >"$work/apt/status"
printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nArchitectures: %s\nSigned-By: %s\n' \
  "$archive" "$suite" "$architecture" "$keyring" >"$work/apt/etc/sources.list.d/$suite.sources"
options=(-q -o "Dir::Etc=$work/apt/etc" -o Dir::Etc::SourceList=/dev/null
         -o "Dir::Etc::SourceParts=$work/apt/etc/sources.list.d" -o "Dir::State=$work/apt"
         -o "Dir::State::Lists=$work/apt/lists" -o "Dir::State::status=$work/apt/status"
         -o "Dir::Cache=$work/apt/cache" -o Dir::Etc::Trusted=/dev/null -o Dir::Etc::TrustedParts=/dev/null
         -o "APT::Architecture=$architecture" -o "APT::Architectures=$architecture"
         -o Acquire::Languages=none -o Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled=false
         -o APT::Sandbox::User=root -o Debug::NoLocking=true)
apt-get "${options[@]}" update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
(cd "$work/debs" && apt-get "${options[@]}" download "${packages[@]}") >>"$work/apt.log" 2>&1 ||
  { cat "$work/apt.log" >&2; exit 1; }
for deb in "$work"/debs/*.deb; do
  dpkg-deb -x "$deb" "$work/root"
done
# The development links point at the libraries by absolute paths, which would lead the linker
# out of the sysroot into this machine's own C library: each is made relative.
find "$work/root" -type l -lname '/*' -print0 |
  while IFS= read -r -d '' link; do
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work/root$(readlink "$link")")" "$link"
  done
(cd "$work/debs" && ls) >"$work/root/packages"
rm -rf "$folder"
mv "$work/root" "$folder"
