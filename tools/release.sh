#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes a release from nothing, and checks it before anyone takes it: configures every release
# configuration (windows-x86, windows-x64, release, release-arm64) with the settings given,
# each passed to every configuration (the signing settings of docs/publishing.md), builds them
# with warnings as errors, and packs every package into the release folder, which it empties
# first; with TARMIQ_REPOSITORY_URL, also the packages that set a machine up to take the
# repositories (tools/make_repository_packages.sh). The package steps refuse a file they did
# not make and write the provenance and SHA256SUMS. Then it checks the folder: every file as
# SHA256SUMS lists it; with a code-signing certificate, every Windows program and installer
# package's signature verified, its signer that certificate (tools/verify_authenticode.sh).
# Only then, with an OpenPGP key, are the sums signed,
# once, and the whole folder checked as its users will, against the pinned fingerprint alone
# (tools/verify_release.sh: the sums' signature, nothing unlisted, every RPM signed by the key).
# A step that fails ends the run with status 1, leaving no signature of the sums, and a
# program whose signing failed is not left behind to be packed later.
# The build trees are build/PRESET and the release folder build/packages, or under --build DIR.
# Usage: tools/release.sh [--build DIR] [-DNAME=VALUE...]
set -euo pipefail
usage() { echo "usage: tools/release.sh [--build DIR] [-DNAME=VALUE...]" >&2; exit 2; }
fail() { echo "release.sh: $*" >&2; exit 1; }
source=$(cd "$(dirname "$0")/.." && pwd)
build=$source/build
if [ "${1:-}" = --build ]; then
  [ $# -ge 2 ] || usage
  build=$(realpath -m -s -- "$2")
  shift 2
fi
for setting; do
  [[ $setting =~ ^-D[A-Za-z_][A-Za-z0-9_]*(:[A-Z]+)?= ]] || usage
done
release=$build/packages
# The release folder is emptied of an earlier release's files, never summed with them; one that
# holds anything else is refused, left as it is.
[ ! -L "$release" ] || fail "$release is a link: it is left as it is"
if [ -d "$release" ]; then
  earlier=()
  for path in "$release"/* "$release"/.[!.]*; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    [[ ${path##*/} =~ ^(SHA256SUMS(\.asc)?|tarmiq\.asc|tarmiq(-apt-source_|-release-|[-_])[0-9.]+.*\.(deb|rpm|spdx|intoto\.json)|TARMIQ-[0-9.]+-win(32|64)\.(zip|msi))$ ]] &&
      [ -f "$path" ] && [ ! -L "$path" ] || fail "$release holds ${path##*/}, which is not a release's: it is left as it is"
    earlier+=("$path")
  done
  rm -f -- ${earlier[@]+"${earlier[@]}"}
fi
cd "$source"

# The Windows configurations first: a signing that fails ends the run before the long builds.
presets=(windows-x86 windows-x64 release release-arm64)
declare -A generators=([windows-x86]="ZIP External" [windows-x64]="ZIP External" [release]="DEB RPM"
                       [release-arm64]="DEB RPM")
for preset in "${presets[@]}"; do
  cmake --preset "$preset" -B "$build/$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON "$@" >/dev/null ||
    fail "could not configure $preset"
  cmake --build "$build/$preset" >/dev/null || fail "could not build $preset (cmake --build $build/$preset says why)"
done
# Reads a setting of a configuration's cache.
setting() { sed -n "s/^$2:[A-Z]*=//p" "$build/$1/CMakeCache.txt"; }
# The organisation's OpenPGP key, as the configurations have it, and the release's time, which
# every signature by it bears.
openpgp=()
if [ -n "$(setting release TARMIQ_OPENPGP_KEY)$(setting release TARMIQ_OPENPGP_GNUPG_HOME)" ]; then
  openpgp=(--fingerprint "$(setting release TARMIQ_OPENPGP_FINGERPRINT)")
  for option in key:TARMIQ_OPENPGP_KEY password-file:TARMIQ_OPENPGP_PASSWORD_FILE gnupg-home:TARMIQ_OPENPGP_GNUPG_HOME; do
    value=$(setting release "${option#*:}")
    [ -z "$value" ] || openpgp+=("--${option%%:*}" "$value")
  done
fi
package_setting() { sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$build/release/CPackConfig.cmake"; }
epoch=$(package_setting CPACK_TARMIQ_RELEASE_EPOCH)
# The packages that set a machine up to take the repositories, when they have a URL: first, so
# that the package steps sum them with the rest.
url=$(setting release TARMIQ_REPOSITORY_URL)
if [ -n "$url" ]; then
  mkdir -p "$release"
  bash tools/make_repository_packages.sh "${openpgp[@]}" --epoch "$epoch" --url "$url" \
    --version "$(package_setting CPACK_PACKAGE_VERSION)" --maintainer "$(setting release TARMIQ_MAINTAINER)" \
    "$release" 2>"$build/release/repository-packages.log" ||
    { cat "$build/release/repository-packages.log" >&2; fail "could not make the packages that set up the repositories"; }
fi
# Each package step writes SHA256SUMS anew over the folder; the sums are signed once, below,
# when every file has been checked.
for preset in "${presets[@]}"; do
  for generator in ${generators[$preset]}; do
    cpack --config "$build/$preset/CPackConfig.cmake" -G "$generator" -B "$release" \
      -D CPACK_TARMIQ_RELEASE_SIGN_COMMAND= >"$build/$preset/cpack.log" 2>&1 ||
      { cat "$build/$preset/cpack.log" >&2; fail "could not pack $preset ($generator)"; }
  done
done
(cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) || fail "a file of $release differs from SHA256SUMS"

# Each Windows file's signature must verify and name the configured certificate as its signer
# (tools/verify_authenticode.sh).
certificate=$(setting windows-x86 TARMIQ_SIGN_CERT)
if [ -n "$certificate" ]; then
  password_file=$(setting windows-x86 TARMIQ_SIGN_PASSWORD_FILE)
  # A key in a hardware module comes with its certificate and chain as PEM; a PKCS#12 file
  # holds them beside the key.
  if [ -n "$(setting windows-x86 TARMIQ_SIGN_KEY)" ]; then
    form=(--pem "$certificate")
  else
    form=(--pkcs12 "$certificate" ${password_file:+--password-file "$password_file"})
  fi
  bash tools/verify_authenticode.sh "${form[@]}" "$build"/windows-x86/src/TARMIQ.EXE "$build"/windows-x64/src/TARMIQ.EXE \
    "$release"/*.msi >/dev/null || fail "a Windows file is not signed by the certificate $certificate"
fi
# Then the sums, signed once, and the whole folder checked against the pinned fingerprint alone.
if [ ${#openpgp[@]} -gt 0 ]; then
  bash tools/sign_release.sh "${openpgp[@]}" --epoch "$epoch" "$release" >/dev/null 2>"$build/release/sign.log" ||
    { cat "$build/release/sign.log" >&2; fail "could not sign $release/SHA256SUMS"; }
  bash tools/verify_release.sh --fingerprint "${openpgp[1]}" "$release" >/dev/null ||
    { rm -f "$release/SHA256SUMS.asc"; fail "$release does not pass tools/verify_release.sh --fingerprint ${openpgp[1]}: its signature is taken away"; }
fi
echo "released into $release: $(grep -c '' "$release/SHA256SUMS") files, checked"
