#!/bin/sh

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signs a Windows program or Windows Installer package in place with the organisation's
# certificate, SHA-256, through osslsigncode. The password is read from its file by osslsigncode
# itself, so it is on no command line; without a time-stamp service the signing time is the
# release's, so the same key signs the same bytes alike.
# Usage: sign.sh --certificate FILE [--key FILE] [--password-file FILE] [--timestamp-url URL]
#                --epoch SECONDS TARGET
#   The certificate is a PKCS#12 file, or with --key a PEM certificate chain.
set -eu
certificate="" key="" password_file="" timestamp_url="" epoch=""
while [ $# -gt 1 ]; do
  case $1 in
    --certificate) certificate=$2 ;;
    --key) key=$2 ;;
    --password-file) password_file=$2 ;;
    --timestamp-url) timestamp_url=$2 ;;
    --epoch) epoch=$2 ;;
    *) echo "sign.sh: unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done
target=${1:?sign.sh: no file to sign}
[ -n "$certificate" ] || { echo "sign.sh: --certificate is needed" >&2; exit 2; }
# Without a time-stamp service, the release's time is the signing time.
[ -n "$timestamp_url" ] || case $epoch in
  '' | *[!0-9]*) echo "sign.sh: --epoch SECONDS is needed without --timestamp-url" >&2; exit 2 ;;
esac
if [ -n "$key" ]; then
  set -- -certs "$certificate" -key "$key"
else
  set -- -pkcs12 "$certificate"
fi
[ -z "$password_file" ] || set -- "$@" -readpass "$password_file"
if [ -n "$timestamp_url" ]; then
  set -- "$@" -ts "$timestamp_url"
else
  set -- "$@" -time "$epoch"
fi
rm -f "$target.signed"
osslsigncode sign -h sha256 "$@" -in "$target" -out "$target.signed" >/dev/null
mv "$target.signed" "$target"
