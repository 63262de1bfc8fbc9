#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Prepares a Debian machine for the tests, as root or through sudo: the foreign architectures,
# the backports suite, the packages, 32-bit Wine, and PowerShell (into build/tools, from NuGet).
# Safe to run again; changes nothing that is
# already in place. Exits 1, saying what, when a package cannot be installed or 32-bit Wine
# cannot run. What it changes on the machine is listed in the README's Test section.
# Usage: tools/prepare.sh
set -uo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 0 ] || { echo "usage: tools/prepare.sh" >&2; exit 2; }

# Building and testing the POSIX program.
packages=(cmake ninja-build g++ python3 libgtest-dev libgmock-dev util-linux mount hostname iproute2
          libbenchmark-dev valgrind hyperfine time grepcidr clang libclang-rt-14-dev perl
          groff-base file git python3-matplotlib strace)
# The Windows programs, their checks, their zips and installers, and Wine to run them.
packages+=(g++-mingw-w64-i686-win32 g++-mingw-w64-x86-64-win32 wine64 wine32:i386 python3-pefile
           wixl msitools faketime openssl)
# Signing them with a key that stays in a PKCS#11 module: a software token, its tools, and
# OpenSSL's PKCS#11 engine, through which osslsigncode reaches it.
packages+=(softhsm2 opensc libengine-pkcs11-openssl)
# The Linux packages and their checks; the arm64 and s390x programs and the C libraries that
# run them under qemu-user: arm64's from Debian's arm64 architecture, which also gives its
# package's dependencies, s390x's from its cross toolchain, with GoogleTest's sources.
packages+=(dpkg-dev lintian devscripts rpm rpmlint
           g++-aarch64-linux-gnu libc6:arm64 g++-s390x-linux-gnu googletest)
# The Debian 11 system the released amd64 program is tested in; signing with OpenPGP, the apt
# and dnf repositories and the clients that read them, the README's install steps (curl) and
# the packages' contents (cpio); the licence check.
packages+=(debootstrap gnupg curl cpio apt-utils createrepo-c dnf zypper reuse)
# From backports: qemu-user, fast enough there to run Wine's i386 half; osslsigncode 2.9.
backported=(qemu-user-static osslsigncode)
# PowerShell, in which the PowerShell sample and the documents' PowerShell lines run: from NuGet,
# through the machine's .NET SDK, into the build folder.
powershell_version=7.6.9

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
. /etc/os-release
backports=${VERSION_CODENAME:-bookworm}-backports

for architecture in i386 arm64; do
  grep -qx "$architecture" <<<"$(dpkg --print-foreign-architectures)" ||
    $sudo dpkg --add-architecture "$architecture"
done
# Backports comes from the same archive as the machine's own sources.
if ! grep -rqs -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
  archive=$(bash tools/debian_archive.sh) || exit 1
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' "$archive" "$backports" \
    /usr/share/keyrings/debian-archive-keyring.gpg | $sudo tee /etc/apt/sources.list.d/tarmiq-backports.sources >/dev/null
fi

missing=()
for package in "${packages[@]}" "${backported[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) == *"ok installed" ]] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  # What the packages only recommend (video drivers, codecs, documentation tools) no test uses.
  install="$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends"
  $sudo apt-get update -q && $install "${packages[@]}" && $install -t "$backports" "${backported[@]}" ||
    { echo "could not install: ${missing[*]}"; exit 1; }
fi

# 32-bit Wine, through qemu-user where the kernel cannot run 32-bit code; says why, and fails,
# when it still cannot run.
$sudo bash tools/setup_wine32.sh || exit 1

# PowerShell in build/tools, kept while it is the version named above.
if [ "$(build/tools/pwsh -NoProfile -NonInteractive -Command '$PSVersionTable.PSVersion.ToString()' 2>/dev/null)" != \
     "$powershell_version" ]; then
  command -v dotnet >/dev/null || { echo "PowerShell needs the .NET SDK (dotnet), which is not on PATH"; exit 1; }
  rm -rf build/tools
  mkdir -p build
  # dotnet leaves folders of its own in its temporary folder: one of its own, removed after.
  scratch=$(mktemp -d) || exit 1
  TMPDIR=$scratch DOTNET_CLI_TELEMETRY_OPTOUT=1 dotnet tool install --tool-path build/tools PowerShell \
    --version "$powershell_version" >/dev/null
  installed=$?
  rm -rf "$scratch"
  [ $installed -eq 0 ] || { echo "could not install PowerShell $powershell_version"; exit 1; }
fi
