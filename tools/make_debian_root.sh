#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes FOLDER a minimal Debian 11 (bullseye) system for this machine's architecture, from the
# archive this machine's apt sources name, with Python for the end-to-end suite's own steps,
# and curl and gpg for the README's install steps, and libnss-myhostname in apt's cache: the
# system the released programs are tested
# in (tests/e2e_posix.py, TARMIQ_ROOT) and installed in (tests/release/check_repositories.py). The archive
# is checked against the keyring of Debian's archive keys alone, and must be signed. Needs root
# and debootstrap. The folder is made whole or not at all; an existing FOLDER is replaced only
# when this script made it (.tarmiq-debian-root at its top), and refused, never changed, else.
# Usage: tools/make_debian_root.sh FOLDER
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: tools/make_debian_root.sh FOLDER" >&2; exit 2; }
folder=$(realpath -m -s -- "$1")
if [ -e "$folder" ] || [ -L "$folder" ]; then
  [ -d "$folder" ] && [ ! -L "$folder" ] && [ -f "$folder/.tarmiq-debian-root" ] ||
    { echo "$folder was not made by this script: it is left as it is; name another" >&2; exit 1; }
fi
archive=$("$(dirname "$0")/debian_archive.sh")
mkdir -p "$(dirname "$folder")"
work=$(mktemp -d "$folder.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # the root of a system any user of it may enter
debootstrap --variant=minbase --include=python3-minimal,curl,gpg \
  --keyring=/usr/share/keyrings/debian-archive-keyring.gpg --force-check-gpg bullseye "$work" "$archive" >"$work.log" 2>&1 ||
  { cat "$work.log" >&2; rm -f "$work.log"; exit 1; }
rm -f "$work.log"
# The package of the host-name recipe for DHCP fleets (docs/linux.md), fetched into apt's cache
# of the system and not installed: the repositories check serves it to the recipe's apt-get.
cp /etc/resolv.conf "$work/etc/resolv.conf"
chroot "$work" apt-get -q update >"$work.log" 2>&1 &&
  chroot "$work" apt-get -q install --download-only -y libnss-myhostname >>"$work.log" 2>&1 ||
  { cat "$work.log" >&2; rm -f "$work.log"; exit 1; }
rm -f "$work.log"
# The suite lays its own files over these.
touch "$work/etc/hosts" "$work/etc/nsswitch.conf" "$work/etc/resolv.conf" "$work/.tarmiq-debian-root"
rm -rf "$folder"
mv "$work" "$folder"
