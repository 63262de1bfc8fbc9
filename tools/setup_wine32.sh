#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Lets Wine run 32-bit Windows programs where the kernel cannot execute 32-bit x86 code: registers
# qemu-user's i386 emulator with binfmt_misc, so that Wine's launches of its i386 loader go
# through it. The F flag opens the emulator once, at registration, so it serves every mount
# namespace too. Does nothing where 32-bit code runs already; safe to run again.
# Exits 1, saying why, when 32-bit Wine still cannot start. Needs root.
# Usage: tools/setup_wine32.sh
set -u
[ $# -eq 0 ] || { echo "usage: tools/setup_wine32.sh" >&2; exit 2; }
loader=/usr/lib/wine/wine
binfmt=/proc/sys/fs/binfmt_misc
fail() { echo "32-bit Wine cannot run here: $*"; exit 1; }

[ -x "$loader" ] || fail "no i386 loader at $loader (wine32:i386 is not installed)"
"$loader" --version >/dev/null 2>&1 && exit 0

emulator=$(command -v qemu-i386-static || command -v qemu-i386) ||
  fail "the kernel cannot run 32-bit code and qemu-user-static is not installed"
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
    fail "the kernel cannot run 32-bit code and binfmt_misc cannot be mounted"
fi
entry=$binfmt/qemu-i386
if [ -e "$entry" ] && ! { grep -qx "interpreter $emulator" "$entry" && grep -q '^flags: .*F' "$entry"; }; then
  echo -1 >"$entry"  # registered otherwise: replace it
fi
if [ ! -e "$entry" ]; then
  # i386 ELF executables and shared objects, as qemu's own binfmt configuration matches them.
  magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
  mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  printf '%s' ":qemu-i386:M::$magic:$mask:$emulator:F" >"$binfmt/register" ||
    fail "binfmt_misc refused the registration of $emulator"
fi
grep -qx enabled "$entry" || echo 1 >"$entry"
"$loader" --version >/dev/null 2>&1 || fail "the i386 loader does not start even through $emulator"
echo "32-bit Wine runs through $emulator (binfmt_misc)"
