#!/bin/sh

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signs a Windows program or Windows Installer package in place with the organisation's
# certificate, SHA-256, through osslsigncode, under the product's name (what Windows' elevation
# prompt shows for an installer package). The key is a file, or a PKCS#11 URI (RFC 7512,
# "pkcs11:token=...;object=...") of a key that stays in its hardware module, which osslsigncode
# reaches through OpenSSL's PKCS#11 engine and the module's library. The password, or the
# module's PIN, is read from its file by osslsigncode itself, so it is on no command line.
# With a time-stamp service, the signature holds after the certificate expires; without one the
# signing time is the release's, so the same key signs the same bytes alike.
# Usage: sign.sh --certificate FILE [--key FILE|URI] [--pkcs11-module FILE] [--password-file FILE]
#                [--timestamp-url URL] --epoch SECONDS TARGET
#   The certificate is a PKCS#12 file, or with --key a PEM certificate chain.
set -eu
# A core dump of a signing run could hold the key or its password.
ulimit -c 0
certificate="" key="" module="" password_file="" timestamp_url="" epoch=""
while [ $# -gt 2 ]; do
  option=$1 value=$2
  shift 2
  # CMake hands a PKCS#11 URI, whose attributes ";" separates, over as several arguments: the
  # attributes that follow it ("object=...") are joined again. Anything else out of place is
  # refused below as an unknown option, never joined.
  while [ "$option" = --key ] && [ $# -gt 1 ] && expr "$1" : '[a-z][a-z-]*=' >/dev/null; do
    value="$value;$1"
    shift
  done
  case $option in
    --certificate) certificate=$value ;;
    --key) key=$value ;;
    --pkcs11-module) module=$value ;;
    --password-file) password_file=$value ;;
    --timestamp-url) timestamp_url=$value ;;
    --epoch) epoch=$value ;;
    *) echo "sign.sh: unknown option $option" >&2; exit 2 ;;
  esac
done
[ $# -eq 1 ] || { echo "sign.sh: options come in pairs, then one file to sign, not: $*" >&2; exit 2; }
target=${1:?sign.sh: no file to sign}
case $target in
  -*) target=./$target ;;  # a file name, never an option
esac
[ -n "$certificate" ] || { echo "sign.sh: --certificate is needed" >&2; exit 2; }
# Without a time-stamp service, the release's time is the signing time.
[ -n "$timestamp_url" ] || case $epoch in
  '' | *[!0-9]*) echo "sign.sh: --epoch SECONDS is needed without --timestamp-url" >&2; exit 2 ;;
esac
case $key in
  pkcs11:*)
    [ -r "$module" ] || { echo "sign.sh: a PKCS#11 key needs --pkcs11-module, the module's library" >&2; exit 2; }
    engine=$(openssl version -e | sed 's/^ENGINESDIR: "\(.*\)"$/\1/')/pkcs11.so
    [ -r "$engine" ] || { echo "sign.sh: no PKCS#11 engine at $engine: install libengine-pkcs11-openssl" >&2; exit 1; }
    set -- -pkcs11engine "$engine" -pkcs11module "$module" -login -certs "$certificate" -key "$key" ;;
  ?*) set -- -certs "$certificate" -key "$key" ;;
  *) set -- -pkcs12 "$certificate" ;;
esac
[ -z "$password_file" ] || set -- "$@" -readpass "$password_file"
if [ -n "$timestamp_url" ]; then
  set -- "$@" -ts "$timestamp_url"
else
  set -- "$@" -time "$epoch"
fi
# osslsigncode may leave a partial output when it fails: it never outlives this run.
trap 'rm -f -- "$target.signed"' EXIT
rm -f -- "$target.signed"
osslsigncode sign -h sha256 -n tarmiq "$@" -in "$target" -out "$target.signed" >/dev/null
mv -- "$target.signed" "$target"
