#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signs RPMs in place with the organisation's OpenPGP key (rpmsign, SHA-256), through a
# throwaway GnuPG home (tools/openpgp.sh): never the user's own keyring. The signing time is the
# release's (SECONDS), or the key's creation when that is later, so the same key signs alike.
# Usage: tools/sign_rpm.sh --key FILE [--password-file FILE] --epoch SECONDS RPM...
#   FILE: an ASCII-armoured secret key; the password file holds its password.
set -euo pipefail
usage() { echo "usage: tools/sign_rpm.sh --key FILE [--password-file FILE] --epoch SECONDS RPM..." >&2; exit 2; }
key="" password_file="" epoch=""
while [ $# -gt 0 ]; do
  case $1 in
    --key) key=${2:-} ;;
    --password-file) password_file=${2:-} ;;
    --epoch) epoch=${2:-} ;;
    --*) usage ;;
    *) break ;;
  esac
  shift 2 || usage
done
[ -n "$key" ] && [ $# -gt 0 ] && [[ $epoch =~ ^[0-9]+$ ]] || usage
. "$(dirname "$0")/openpgp.sh"
trap openpgp_end EXIT
openpgp_start "$key" "$password_file" "$epoch"
# rpmsign hands gpg its own arguments after these: the key, the time and the password stay ours.
log=$(mktemp)
rpmsign --addsign --define "__gpg $(command -v gpg)" --define "_gpg_name $openpgp_fingerprint" \
  --define "_gpg_path $GNUPGHOME" --define "_gpg_digest_algo sha256" \
  --define "_gpg_sign_cmd_extra_args ${openpgp_options[*]}" "$@" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
rm -f "$log"
