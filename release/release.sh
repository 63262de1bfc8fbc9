#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes a release from nothing, and checks it before anyone takes it. The pipeline, in order:
#  1. configures every build preset the manifest names (release/manifest.json), with the
#     settings given, each passed to every configuration (the signing settings of
#     docs/publishing.md), and builds it with warnings as errors; the Windows programs are
#     signed as they are linked (release/sign.sh);
#  2. with TARMIQ_REPOSITORY_URL, makes the packages that set a machine up to take the
#     repositories (release/make_repository_packages.sh);
#  3. the package steps: cpack, once for each preset and kind of package the manifest lists,
#     into the release folder, which it empties of an earlier release first
#     (release/finish_packages.cmake signs the RPMs and refuses a name the manifest lacks);
#  4. the release-wide step, once: the SPDX document, the provenance and SHA256SUMS
#     (release/finish_release.py);
#  5. checks: every file as SHA256SUMS lists it; with a code-signing certificate, every Windows
#     program and installer package signed by that certificate (release/verify_authenticode.sh);
#  6. with an OpenPGP key, signs the sums once (release/sign_release.sh) and checks the whole
#     folder as its users will, against the pinned fingerprint alone (release/verify_release.sh).
# A step that fails ends the run with status 1, leaving no signature of the sums, and a
# program whose signing failed is not left behind to be packed later. What each step signs and
# checks with is what the trees were configured with, as CMake's file API reports it: the
# settings given, or those an earlier run gave the same trees; the provenance records the settings
# that change what is built, and every tool that ran. A tree that hides a change from git status
# is refused before anything is built: a file marked skip-worktree or assume-unchanged, or one
# git ignores or excludes (.git/info/exclude) outside build/ and tests/, which a build would read
# all the same (an src/unistd.h before the system's, a planted .pyc of a release step). The
# build trees are build/PRESET and the release folder build/packages, or under --build DIR.
# Usage: release/release.sh [--build DIR] [-DNAME[:TYPE]=VALUE...]
set -euo pipefail
usage() { echo "usage: release/release.sh [--build DIR] [-DNAME=VALUE...]" >&2; exit 2; }
fail() { echo "release.sh: $*" >&2; exit 1; }
source=$(cd "$(dirname "$0")/.." && pwd)
build=$source/build
if [ "${1:-}" = --build ]; then
  [ $# -ge 2 ] || usage
  build=$(realpath -m -s -- "$2")
  shift 2
fi
# The settings that name files are made absolute here, from where the command was given: the
# configurations run from the source folder.
settings=()
for setting; do
  [[ $setting =~ ^-D([A-Za-z_][A-Za-z0-9_]*)(:[A-Z]+)?=(.*)$ ]] || usage
  name=${BASH_REMATCH[1]} type=${BASH_REMATCH[2]} value=${BASH_REMATCH[3]}
  case $name in
    TARMIQ_SIGN_CERT | TARMIQ_SIGN_KEY | TARMIQ_SIGN_PKCS11_MODULE | TARMIQ_SIGN_PASSWORD_FILE | TARMIQ_OPENPGP_KEY | \
    TARMIQ_OPENPGP_PASSWORD_FILE | TARMIQ_OPENPGP_GNUPG_HOME | TARMIQ_SYSROOT)
      [ -z "$value" ] || [[ $value == pkcs11:* ]] || setting="-D$name$type=$(realpath -m -- "$value")" ;;
  esac
  settings+=("$setting")
done
release=$build/packages
# A setting the build tree of preset $1 was configured with, on this run's command line or an
# earlier one (release/configured.py reads CMake's file API), or "".
setting() { /usr/bin/python3 "$source/release/configured.py" "$build/$1" "$2" || fail "cannot read $build/$1's settings"; }
manifest() { /usr/bin/python3 "$source/release/manifest.py" "$@"; }
# The release folder is emptied of an earlier release's files, never summed with them; one that
# holds anything else is refused, left as it is.
[ ! -L "$release" ] || fail "$release is a link: it is left as it is"
if [ -d "$release" ]; then
  patterns=$(manifest patterns)
  earlier=()
  for path in "$release"/* "$release"/.[!.]*; do
    [ -e "$path" ] || [ -L "$path" ] || continue
    grep -qE -x -f <(printf '%s\n' "$patterns") <<<"${path##*/}" && [ -f "$path" ] && [ ! -L "$path" ] ||
      fail "$release holds ${path##*/}, which is not a release's: it is left as it is"
    earlier+=("$path")
  done
  rm -f -- ${earlier[@]+"${earlier[@]}"}
fi
cd "$source"
# No step of the release writes Python's byte code into the tree, where the next run would find it.
export PYTHONDONTWRITEBYTECODE=1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # git ls-files -v marks skip-worktree entries S and assume-unchanged ones in lower case.
  hidden=$(git ls-files -v | awk '$1 ~ /^([a-z]|S)$/ { print substr($0, 3) }')
  [ -z "$hidden" ] || fail "git status does not show changes to these files, marked skip-worktree or assume-unchanged:" \
    "$(tr '\n' ' ' <<<"$hidden")"
  hidden=$(git ls-files --others --ignored --exclude-standard -- ':(exclude)build/' ':(exclude)tests/')
  [ -z "$hidden" ] || fail "the tree holds files git ignores or excludes, which a build would read: $(tr '\n' ' ' <<<"$hidden")"
fi
# Every step dates what it makes by SOURCE_DATE_EPOCH: the environment's, or else the last
# commit's time (outside a checkout, the release's), as the package steps would take it.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) && [ -n "$SOURCE_DATE_EPOCH" ] ||
    SOURCE_DATE_EPOCH=$(manifest released)
fi
export SOURCE_DATE_EPOCH
epoch=$(manifest released)

# The Windows configurations come first in the manifest: a signing that fails ends the run
# before the long builds.
mapfile -t presets < <(manifest presets)
# The trees whose settings tell how Linux packages and Windows files are signed.
linux=$(manifest presets kind=deb) windows=$(manifest presets kind=zip)
linux=${linux%%$'\n'*} windows=${windows%%$'\n'*}
for preset in "${presets[@]}"; do
  mkdir -p "$build/$preset/.cmake/api/v1/query"
  : >"$build/$preset/.cmake/api/v1/query/cache-v2"
  cmake --preset "$preset" -B "$build/$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON ${settings[@]+"${settings[@]}"} >/dev/null ||
    fail "could not configure $preset"
  cmake --build "$build/$preset" >/dev/null || fail "could not build $preset (cmake --build $build/$preset says why)"
done
# The organisation's OpenPGP key, as the settings name it; every signature by it bears the
# release's time.
openpgp=()
if [ -n "$(setting "$linux" TARMIQ_OPENPGP_KEY)$(setting "$linux" TARMIQ_OPENPGP_GNUPG_HOME)" ]; then
  openpgp=(--fingerprint "$(setting "$linux" TARMIQ_OPENPGP_FINGERPRINT)")
  for option in key:TARMIQ_OPENPGP_KEY password-file:TARMIQ_OPENPGP_PASSWORD_FILE gnupg-home:TARMIQ_OPENPGP_GNUPG_HOME; do
    value=$(setting "$linux" "${option#*:}")
    [ -z "$value" ] || openpgp+=("--${option%%:*}" "$value")
  done
fi
# The packages that set a machine up to take the repositories, when they have a URL.
url=$(setting "$linux" TARMIQ_REPOSITORY_URL)
if [ -n "$url" ]; then
  mkdir -p "$release"
  maintainer=$(setting "$linux" TARMIQ_MAINTAINER)
  bash release/make_repository_packages.sh "${openpgp[@]}" --epoch "$epoch" --url "$url" \
    --maintainer "${maintainer:-$(manifest maintainer)}" "$release" 2>"$build/repository-packages.log" ||
    { cat "$build/repository-packages.log" >&2; fail "could not make the packages that set up the repositories"; }
fi
# The package steps, then the release-wide step once, over the finished folder.
for preset in "${presets[@]}"; do
  for generator in $(manifest generators "$preset"); do
    cpack --config "$build/$preset/CPackConfig.cmake" -G "$generator" -B "$release" >"$build/$preset/cpack.log" 2>&1 ||
      { cat "$build/$preset/cpack.log" >&2; fail "could not pack $preset ($generator)"; }
  done
done
/usr/bin/python3 release/finish_release.py --source "$source" "$release" || fail "could not finish $release"
(cd "$release" && sha256sum --quiet --strict -c SHA256SUMS) || fail "a file of $release differs from SHA256SUMS"

# Each Windows file's signature must verify and name the configured certificate as its signer
# (release/verify_authenticode.sh).
certificate=$(setting "$windows" TARMIQ_SIGN_CERT)
if [ -n "$certificate" ]; then
  password_file=$(setting "$windows" TARMIQ_SIGN_PASSWORD_FILE)
  # A key in a hardware module comes with its certificate and chain as PEM; a PKCS#12 file
  # holds them beside the key.
  if [ -n "$(setting "$windows" TARMIQ_SIGN_KEY)" ]; then
    form=(--pem "$certificate")
  else
    form=(--pkcs12 "$certificate" ${password_file:+--password-file "$password_file"})
  fi
  # The programs and PowerShell samples of every preset that makes a zip, and the installers.
  signed=()
  for preset in $(manifest presets kind=zip); do
    signed+=("$build/$preset/src/TARMIQ.EXE" "$build/$preset/src/logon.ps1")
  done
  for installer in $(manifest files kind=msi); do
    signed+=("$release/$installer")
  done
  bash release/verify_authenticode.sh "${form[@]}" "${signed[@]}" >/dev/null ||
    fail "a Windows file is not signed by the certificate $certificate"
fi
# Then the sums, signed once, and the whole folder checked against the pinned fingerprint alone.
if [ ${#openpgp[@]} -gt 0 ]; then
  bash release/sign_release.sh "${openpgp[@]}" --epoch "$epoch" "$release" >/dev/null 2>"$build/sign.log" ||
    { cat "$build/sign.log" >&2; fail "could not sign $release/SHA256SUMS"; }
  bash release/verify_release.sh --fingerprint "${openpgp[1]}" "$release" >/dev/null ||
    { rm -f "$release/SHA256SUMS.asc"; fail "$release does not pass release/verify_release.sh --fingerprint ${openpgp[1]}: its signature is taken away"; }
fi
echo "released into $release: $(grep -c '' "$release/SHA256SUMS") files, checked"
