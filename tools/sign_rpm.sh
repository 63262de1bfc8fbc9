#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signs RPMs in place with the organisation's OpenPGP key, pinned by its fingerprint (rpmsign,
# SHA-256), through tools/openpgp.sh: a throwaway GnuPG home for a key file, or the
# organisation's own home. The signing time is the release's (SECONDS), or the signing key's
# creation when that is later, so the same key signs alike.
# Usage: tools/sign_rpm.sh --fingerprint FPR (--key FILE [--password-file FILE] | --gnupg-home DIR)
#                          --epoch SECONDS RPM...
set -euo pipefail
. "$(dirname "$0")/openpgp.sh"
usage() { echo "usage: tools/sign_rpm.sh $openpgp_usage --epoch SECONDS RPM..." >&2; exit 2; }
openpgp_arguments "$@" || usage
[ ${#openpgp_rest[@]} -gt 0 ] || usage
trap openpgp_end EXIT
openpgp_start "$openpgp_epoch"
# rpmsign hands gpg its own arguments after these: the key, the time and the password stay ours.
log=$(mktemp)
rpmsign --addsign --define "__gpg $(command -v gpg)" --define "_gpg_name $openpgp_signing_key" \
  --define "_gpg_path $GNUPGHOME" --define "_gpg_digest_algo sha256" \
  --define "_gpg_sign_cmd_extra_args ${openpgp_options[*]}" "${openpgp_rest[@]}" >"$log" 2>&1 || { cat "$log" >&2; rm -f "$log"; exit 1; }
rm -f "$log"
