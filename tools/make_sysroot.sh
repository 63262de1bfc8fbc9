#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes FOLDER a sysroot of Debian 11 (bullseye) for ARCHITECTURE (amd64 or arm64): its C
# library (glibc 2.31) with headers, start-up files and name-service modules, and the kernel's
# headers, so that programs built against it run on every Linux whose C library is as old.
#
# The packages are exactly those the lock (cmake/bullseye.lock, or --lock FILE) lists for the
# architecture, each by version and SHA-256; a version the archive no longer has, or a byte that
# differs, fails the run, naming the package. They come from the archive this machine's apt
# sources name, through an apt of its own (APT_CONFIG): it reads none of the machine's apt
# configuration, insecure and unauthenticated repositories are refused outright, and the
# archive's signed index is checked against the keyring of Debian's archive keys alone.
#
# The finished folder records the lock's SHA-256 and the SHA-256 of its own contents
# (.tarmiq-sysroot: every file's SHA-256 and every link's target, listed in .tarmiq-sysroot.files);
# when it records the same lock, nothing is done. --check FOLDER checks that FOLDER's contents
# are still those it recorded, naming the first path that differs: the toolchain files run it
# before every build against it. The script writes only into folders it made: an existing FOLDER without
# that record is refused, never changed; one with it is replaced whole, once the new one is
# complete beside it. Needs no root.
#
# --write-lock prints a lock of the archive's current packages for both architectures instead.
# Usage: tools/make_sysroot.sh [--lock FILE] amd64|arm64 FOLDER
#        tools/make_sysroot.sh --check FOLDER
#        tools/make_sysroot.sh --write-lock
set -euo pipefail
usage() {
  echo "usage: tools/make_sysroot.sh [--lock FILE] amd64|arm64 FOLDER" >&2
  echo "       tools/make_sysroot.sh --check FOLDER" >&2
  echo "       tools/make_sysroot.sh --write-lock" >&2
  exit 2
}
tools=$(cd "$(dirname "$0")" && pwd)
lock=$tools/../cmake/bullseye.lock
suite=bullseye
packages=(libc6 libc6-dev linux-libc-dev)
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
write_lock=false

# Prints the contents of the sysroot $1 as its record lists them: each file's SHA-256 and path,
# each link's path and target, in one order; the record itself left out.
contents() {
  (cd "$1" && {
    find . \( -path ./.tarmiq-sysroot -o -path ./.tarmiq-sysroot.files \) -prune -o -type f -print0 | xargs -0 -r sha256sum
    find . -type l -printf '%p -> %l (link)\n'
  } | LC_ALL=C sort)
}
if [ "${1:-}" = --check ]; then
  [ $# -eq 2 ] || usage
  record=$2/.tarmiq-sysroot
  [ -f "$record" ] && [ -f "$2/.tarmiq-sysroot.files" ] ||
    { echo "$2 holds no record of its contents: remove it, and it is made anew" >&2; exit 1; }
  recorded=$(sed -n 2p "$record")
  [ "$(sha256sum <"$2/.tarmiq-sysroot.files" | cut -d' ' -f1)" = "$recorded" ] ||
    { echo "$2/.tarmiq-sysroot.files is not the list its record sums: remove $2, and it is made anew" >&2; exit 1; }
  # diff: 0 the same, 1 different, 2 could not compare.
  compared=0
  changed=$(diff <(contents "$2") "$2/.tarmiq-sysroot.files" | awk '/^[<>]/ && !first { first = $0 } END { print first }') ||
    compared=$?
  [ "$compared" -le 1 ] || { echo "could not compare $2 with its record" >&2; exit 1; }
  [ -n "$changed" ] || exit 0
  echo "$2 was changed since it was made (${changed:2}): remove it, and it is made anew" >&2
  exit 1
fi
case ${1:-} in
  --lock) [ $# -ge 2 ] || usage; lock=$2; shift 2 ;;
  --write-lock) [ $# -eq 1 ] || usage; write_lock=true; shift ;;
esac
if ! $write_lock; then
  [ $# -eq 2 ] && [[ $1 == amd64 || $1 == arm64 ]] || usage
  # apt reads a relative folder in its configuration from /, not from here.
  architecture=$1 folder=$(realpath -m -s -- "$2")
fi
[ -r "$keyring" ] || { echo "$keyring is missing: install debian-archive-keyring" >&2; exit 1; }

# An apt of its own, in the scratch folder $1, for the architectures $2: its configuration file
# names its own folders and an empty configuration folder, so nothing of the machine's apt
# configuration is read; the settings that would let an unsigned archive or package through
# are switched off there and again on every command line, which apt reads last.
apt_start() {
  local scratch=$1 architectures=$2
  mkdir -p "$scratch/lists/partial" "$scratch/cache/archives/partial" "$scratch/etc/apt.conf.d" \
           "$scratch/etc/preferences.d" "$scratch/etc/sources.list.d" "$scratch/etc/trusted.gpg.d"
  : >"$scratch/status"
  : >"$scratch/empty"
  printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nArchitectures: %s\nSigned-By: %s\n' \
    "$archive" "$suite" "$architectures" "$keyring" >"$scratch/etc/sources.list.d/$suite.sources"
  cat >"$scratch/apt.conf" <<EOF
Dir::Etc "$scratch/etc";
Dir::Etc::Main "$scratch/empty";
Dir::Etc::Parts "$scratch/etc/apt.conf.d";
Dir::Etc::SourceList "$scratch/empty";
Dir::Etc::SourceParts "$scratch/etc/sources.list.d";
Dir::Etc::Trusted "$scratch/empty";
Dir::Etc::TrustedParts "$scratch/etc/trusted.gpg.d";
Dir::State "$scratch";
Dir::State::Lists "$scratch/lists";
Dir::State::status "$scratch/status";
Dir::Cache "$scratch/cache";
Acquire::Languages "none";
Acquire::IndexTargets::deb::Contents-deb::DefaultEnabled "false";
APT::Sandbox::User "root";
Debug::NoLocking "true";
EOF
  export APT_CONFIG=$scratch/apt.conf
  apt_options=(-q -o Acquire::AllowInsecureRepositories=false
               -o Acquire::AllowDowngradeToInsecureRepositories=false
               -o Acquire::AllowWeakRepositories=false -o APT::Get::AllowUnauthenticated=false
               -o "APT::Architecture=${architectures%% *}" -o "APT::Architectures=$architectures")
  apt-get "${apt_options[@]}" update >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; return 1; }
  # apt reports some refusals as warnings only, and goes on without the index.
  if grep -qE '^(W|E): ' "$scratch/apt.log"; then cat "$scratch/apt.log" >&2; return 1; fi
}

archive=$("$tools/debian_archive.sh")

if $write_lock; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  apt_start "$scratch" "amd64 arm64"
  mkdir "$scratch/debs"
  printf '# SPDX-FileCopyrightText: 2026 The tarmiq developers\n#\n# SPDX-License-Identifier: MIT\n\n'
  printf '# The Debian 11 packages the sysroots are made of (tools/make_sysroot.sh): architecture,\n'
  printf '# package, version and the SHA-256 of its .deb. Made by tools/make_sysroot.sh --write-lock.\n'
  for locked in amd64 arm64; do
    for package in "${packages[@]}"; do
      (cd "$scratch/debs" && apt-get "${apt_options[@]}" download "$package:$locked") >>"$scratch/apt.log" 2>&1 ||
        { cat "$scratch/apt.log" >&2; exit 1; }
      deb=$(ls "$scratch"/debs/*.deb)
      printf '%s %s %s %s\n' "$locked" "$package" "$(dpkg-deb -f "$deb" Version)" "$(sha256sum <"$deb" | cut -d' ' -f1)"
      rm "$deb"
    done
  done
  exit 0
fi

[ -r "$lock" ] || { echo "cannot read the lock $lock" >&2; exit 1; }
lock_hash=$(sha256sum <"$lock" | cut -d' ' -f1)
record=.tarmiq-sysroot
if [ -e "$folder" ] || [ -L "$folder" ]; then
  if [ -L "$folder" ] || [ ! -f "$folder/$record" ]; then
    echo "$folder is not a sysroot this script made (no $record in it): it is left as it is;" \
         "name another folder" >&2
    exit 1
  fi
  [ "$(head -n 1 "$folder/$record")" != "$lock_hash" ] || [ ! -f "$folder/$record.files" ] || exit 0
fi
mapfile -t locked < <(awk -v architecture="$architecture" '$1 == architecture { print $2, $3, $4 }' "$lock")
[ ${#locked[@]} -gt 0 ] || { echo "the lock $lock lists no package for $architecture" >&2; exit 1; }

mkdir -p "$(dirname "$folder")"
work=$(mktemp -d "$folder.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/debs" "$work/root"
apt_start "$work/apt" "$architecture"
for entry in "${locked[@]}"; do
  read -r package version sha256 <<<"$entry"
  (cd "$work/debs" && apt-get "${apt_options[@]}" download "$package:$architecture=$version") >>"$work/apt/apt.log" 2>&1 ||
    { cat "$work/apt/apt.log" >&2; echo "$package $version for $architecture is not in the archive" >&2; exit 1; }
  deb=$(ls "$work"/debs/"${package}"_*.deb)
  got=$(sha256sum <"$deb" | cut -d' ' -f1)
  [ "$got" = "$sha256" ] ||
    { echo "$package $version for $architecture: SHA-256 $got, the lock says $sha256" >&2; exit 1; }
  dpkg-deb -x "$deb" "$work/root"
done
# The development links point at the libraries by absolute paths, which would lead the linker
# out of the sysroot into this machine's own C library: each is made relative.
find "$work/root" -type l -lname '/*' -print0 |
  while IFS= read -r -d '' link; do
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work/root$(readlink "$link")")" "$link"
  done
(cd "$work/debs" && ls) >"$work/root/packages"
contents "$work/root" >"$work/root/$record.files"
printf '%s\n%s\n' "$lock_hash" "$(sha256sum <"$work/root/$record.files" | cut -d' ' -f1)" >"$work/root/$record"
# Only a folder this script made (checked above) is replaced.
if [ -e "$folder" ]; then
  mv "$folder" "$work/previous"
fi
mv "$work/root" "$folder"
