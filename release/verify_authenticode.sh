#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Verifies that each Windows FILE (a program or an installer package) carries a good
# Authenticode signature by the one certificate CERTIFICATE: osslsigncode checks the file's
# digest, the signature, its chain up to the certificate's own chain or a root this machine
# trusts, and its time stamp's; the signer it names must then be that certificate, by issuer
# and serial number, not merely one of the certificates the signature carries. CERTIFICATE is
# a PKCS#12 file (its password read from PASSWORD_FILE, if it has one) or, for a key in a
# hardware module, the certificate and its chain as PEM, the leaf first (--pem).
# Exits 0 when every file holds; 1, naming the first that does not; 2 on a usage error.
# Usage: release/verify_authenticode.sh (--pkcs12 CERTIFICATE [--password-file FILE] | --pem CERTIFICATE) FILE...
set -euo pipefail
usage() { echo "usage: release/verify_authenticode.sh (--pkcs12 CERTIFICATE [--password-file FILE] | --pem CERTIFICATE) FILE..." >&2; exit 2; }
fail() { echo "verify_authenticode.sh: $*" >&2; exit 1; }
kind="" certificate="" password_file=""
while [ $# -gt 0 ]; do
  case $1 in
    --pkcs12 | --pem) kind=$1 certificate=${2:-} ;;
    --password-file) password_file=${2:-} ;;
    *) break ;;
  esac
  shift 2 || usage
done
[ -n "$kind" ] && [ -r "$certificate" ] && [ $# -gt 0 ] || usage

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [ "$kind" = --pem ]; then
  cp -- "$certificate" "$scratch/chain.pem"
  openssl x509 -in "$certificate" -out "$scratch/signer.pem" 2>/dev/null || fail "cannot read the certificate $certificate"
else
  openssl pkcs12 -in "$certificate" -nokeys ${password_file:+-passin "file:$password_file"} -out "$scratch/chain.pem" \
    2>/dev/null && openssl pkcs12 -in "$certificate" -nokeys -clcerts ${password_file:+-passin "file:$password_file"} \
    2>/dev/null | openssl x509 -out "$scratch/signer.pem" 2>/dev/null || fail "cannot read the certificate $certificate"
fi
cat /etc/ssl/certs/ca-certificates.crt >>"$scratch/chain.pem" 2>/dev/null || true
signer="$(openssl x509 -in "$scratch/signer.pem" -noout -issuer -nameopt compat | sed 's/^issuer=//')"
signer+=" $(openssl x509 -in "$scratch/signer.pem" -noout -serial | sed 's/^serial=//')"
for file; do
  osslsigncode verify -in "$file" -CAfile "$scratch/chain.pem" >"$scratch/verified" 2>&1 ||
    { grep -i -m 3 "error\|fail" "$scratch/verified" >&2; fail "$file: its signature does not verify"; }
  # The first signer osslsigncode names is the signature's own.
  named=$(awk '/Signer #0:/ { found = 1 } found && /Issuer :/ { issuer = substr($0, index($0, ":") + 2) }
               found && /Serial :/ { print issuer, $3; exit }' "$scratch/verified")
  [ "$named" = "$signer" ] || fail "$file is signed by $named, not by the certificate $certificate ($signer)"
done
echo "$# files signed by $signer"
