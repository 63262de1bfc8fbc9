#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signs a release folder's SHA256SUMS with the organisation's OpenPGP key, pinned by its
# fingerprint (release/openpgp.sh): writes SHA256SUMS.asc, an armoured detached signature, and the
# key's public part as tarmiq.asc, which a user checks by its fingerprint before trusting it.
# Usage: release/sign_release.sh --fingerprint FPR (--key FILE [--password-file FILE] | --gnupg-home DIR)
#                              --epoch SECONDS FOLDER
set -euo pipefail
. "$(dirname "$0")/openpgp.sh"
usage() { echo "usage: release/sign_release.sh $openpgp_usage --epoch SECONDS FOLDER" >&2; exit 2; }
openpgp_arguments "$@" || usage
[ ${#openpgp_rest[@]} -eq 1 ] && [ -f "${openpgp_rest[0]}/SHA256SUMS" ] || usage
folder=${openpgp_rest[0]}
trap openpgp_end EXIT
openpgp_start "$openpgp_epoch"
if ! log=$(gpg "${openpgp_options[@]}" --local-user "$openpgp_signing_key" --armor --detach-sign \
              --output "$folder/SHA256SUMS.asc" "$folder/SHA256SUMS" 2>&1); then
  echo "$log" >&2
  exit 1
fi
openpgp_export "$folder/tarmiq.asc"
echo "$folder/SHA256SUMS signed by the OpenPGP key $openpgp_fingerprint (public key: tarmiq.asc)"
