#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signs RPMs in place with the organisation's OpenPGP key, pinned by its fingerprint (rpmsign,
# SHA-256), through release/openpgp.sh: a throwaway GnuPG home for a key file, or the
# organisation's own home. The signing time is the release's (SECONDS), or the signing key's
# creation when that is later, so the same key signs alike.
# Usage: release/sign_rpm.sh --fingerprint FPR (--key FILE [--password-file FILE] | --gnupg-home DIR)
#                          --epoch SECONDS RPM...
set -euo pipefail
. "$(dirname "$0")/openpgp.sh"
usage() { echo "usage: release/sign_rpm.sh $openpgp_usage --epoch SECONDS RPM..." >&2; exit 2; }
openpgp_arguments "$@" || usage
[ ${#openpgp_rest[@]} -gt 0 ] || usage
trap 'openpgp_end; rm -rf "${work:-}"' EXIT
openpgp_start "$openpgp_epoch"
# rpmsign hands gpg its own arguments after these: the key, the time and the password stay ours.
# They reach gpg as rpm macro text, which rpm splits at spaces and in which it expands "%":
# a value it would change is refused, never passed.
gpg=$(command -v gpg)
for value in "$gpg" "$openpgp_signing_key" "$GNUPGHOME" "${openpgp_options[@]}"; do
  [[ $value =~ ^[A-Za-z0-9._/:+=!@,-]+$ ]] ||
    { echo "sign_rpm.sh: rpmsign cannot be given $(printf %q "$value") safely: use a path of plain characters" >&2; exit 1; }
done
work=$(mktemp -d)
rpmsign --addsign --define "__gpg $gpg" --define "_gpg_name $openpgp_signing_key" \
  --define "_gpg_path $GNUPGHOME" --define "_gpg_digest_algo sha256" \
  --define "_gpg_sign_cmd_extra_args ${openpgp_options[*]}" -- "${openpgp_rest[@]}" >"$work/log" 2>&1 ||
  { cat "$work/log" >&2; exit 1; }
# Each RPM must now carry a good signature by the pinned key, checked in a scratch database.
openpgp_export "$work/key.asc"
checked=$(openpgp_check_rpms "$work/rpm" "$work/key.asc" "${openpgp_rest[@]}") ||
  { echo "sign_rpm.sh: an RPM is not signed by the key $openpgp_fingerprint: $checked" >&2; exit 1; }
