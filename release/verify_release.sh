#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Verifies a whole release folder, as a mirror or an auditor receives it, trusting one key
# alone: the OpenPGP certificate whose primary fingerprint FPR the organisation publishes,
# neither revoked (a revocation in tarmiq.asc counts) nor expired. SHA256SUMS.asc must be a good
# signature by that certificate's primary or one of its own subkeys, none revoked or expired
# (release/openpgp.sh: openpgp_pinned_keyring, openpgp_verify), over SHA256SUMS, whose
# every line gives the SHA-256 of a plain file of FOLDER by its name; every listed file must be
# there and match, every other file of FOLDER be listed (SHA256SUMS.asc and the public key
# tarmiq.asc aside), and every RPM carry a good signature by that key. Only the certificate FPR
# is taken from tarmiq.asc, into a scratch keyring, so another key the file holds counts for
# nothing, even one that carries FPR as a subkey. With --signing-key SUBKEY (once for each of the
# signing subkeys the organisation publishes beside FPR), SHA256SUMS.asc must be made by one of
# them: a subkey revoked since counts for nothing, even when tarmiq.asc leaves its revocation out.
# The user's GnuPG home and rpm database are neither read nor written, and no link is followed.
# Exits 0 when all of that holds; 1, naming what does not, when anything else is found; 2 on a
# usage error.
# Usage: release/verify_release.sh --fingerprint FPR [--signing-key SUBKEY]... FOLDER
set -euo pipefail
. "$(dirname "$0")/openpgp.sh"
usage() { echo "usage: release/verify_release.sh --fingerprint FPR [--signing-key SUBKEY]... FOLDER" >&2; exit 2; }
fail() { echo "verify_release.sh: $*" >&2; exit 1; }
[ $# -ge 3 ] && [ "$1" = --fingerprint ] || usage
fingerprint=${2^^}
[[ $fingerprint =~ ^[0-9A-F]{40}$|^[0-9A-F]{64}$ ]] || usage
shift 2
while [ $# -gt 1 ]; do
  [ "$1" = --signing-key ] && [[ ${2^^} =~ ^[0-9A-F]{40}$|^[0-9A-F]{64}$ ]] || usage
  openpgp_signers+="${openpgp_signers:+ }${2^^}"
  shift 2
done
[ $# -eq 1 ] || usage
folder=$1
[ -d "$folder" ] || usage

scratch=$(mktemp -d)
trap 'gpgconf --homedir "$scratch/home" --kill all 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home"

# Every file of the folder a plain one; what is listed, and what may stand beside the list.
shopt -s nullglob dotglob
names=()
for path in "$folder"/*; do
  name=${path##*/}
  [[ $name =~ ^[A-Za-z0-9_+~][A-Za-z0-9._+~-]*$ ]] || fail "$(printf %q "$name") is not the name of a release's file"
  [ -f "$path" ] && [ ! -L "$path" ] || fail "$name is not a plain file"
  case $name in
    SHA256SUMS | SHA256SUMS.asc | tarmiq.asc) ;;
    *) names+=("$name") ;;
  esac
done
for name in SHA256SUMS SHA256SUMS.asc tarmiq.asc; do
  [ -f "$folder/$name" ] || fail "$name is missing"
done

# The pinned certificate alone, out of whatever tarmiq.asc holds; then the signature by it.
why=$(openpgp_pinned_keyring "$scratch/home" "$folder/tarmiq.asc" "$fingerprint" 2>&1) || fail "$why"
why=$(openpgp_verify "$scratch/home/pinned.gpg" "$fingerprint" --homedir "$scratch/home" \
        "$folder/SHA256SUMS.asc" "$folder/SHA256SUMS" 2>&1) || fail "SHA256SUMS.asc: $why"

# SHA256SUMS names plain file names only, each once, and exactly the folder's other files.
# grep: 0 a line found, 1 none, 2 could not read.
found=0
listed=$(grep -E -v -n -m 1 '^[0-9a-f]{64}  [A-Za-z0-9_+~][A-Za-z0-9._+~-]*$' "$folder/SHA256SUMS") || found=$?
[ "$found" -ne 2 ] || fail "cannot read SHA256SUMS"
[ "$found" -ne 0 ] || fail "SHA256SUMS has a line that is not a SHA-256 and a file name: $(printf %q "$listed")"
listed=$(cut -d' ' -f3- "$folder/SHA256SUMS" | sort)
twice=$(uniq -d <<<"$listed")
[ -z "$twice" ] || fail "SHA256SUMS lists ${twice%%$'\n'*} twice"
present=$(printf '%s\n' ${names[@]+"${names[@]}"} | sort)
unlisted=$(comm -13 <(printf '%s\n' "$listed") <(printf '%s\n' "$present") | awk NF)
unlisted=${unlisted%%$'\n'*}
[ -z "$unlisted" ] || fail "$(printf %q "$unlisted") is not listed in SHA256SUMS"
missing=$(comm -23 <(printf '%s\n' "$listed") <(printf '%s\n' "$present"))
missing=${missing%%$'\n'*}
[ -z "$missing" ] || fail "$missing is listed in SHA256SUMS but missing"
(cd "$folder" && sha256sum --quiet --strict -c SHA256SUMS) >&2 || fail "a file differs from SHA256SUMS"

# Each RPM's own signature, by the pinned key, in a scratch rpm database.
rpms=()
for name in ${names[@]+"${names[@]}"}; do
  [[ $name != *.rpm ]] || rpms+=("$folder/$name")
done
[ ${#rpms[@]} -eq 0 ] || checked=$(openpgp_check_rpms "$scratch/rpm" "$scratch/home/pinned.asc" "${rpms[@]}") ||
  fail "an RPM is not signed by the key $fingerprint: $checked"
echo "$folder: ${#names[@]} files as SHA256SUMS lists them, signed by the key $fingerprint; ${#rpms[@]} RPMs signed by it"
