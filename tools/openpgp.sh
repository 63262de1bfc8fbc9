# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Sourced by the scripts that sign with the organisation's OpenPGP key (tools/sign_rpm.sh,
# tools/make_repositories.sh). openpgp_start KEY [PASSWORD_FILE] makes a throwaway GnuPG home
# for this run, outside every build and package folder, imports the ASCII-armoured secret key
# there and sets:
#   GNUPGHOME            the throwaway home, removed by openpgp_end (call it from a trap);
#   openpgp_fingerprint  the signing key's fingerprint;
#   openpgp_time         the signing time: the later of SECONDS (the release's) and the key's
#                        creation, so the same key signs the same bytes alike, and never
#                        before the key existed, which verifiers refuse;
#   openpgp_options      gpg's options for signing: batch, that time, the password read by gpg
#                        itself from its file (on no command line); the key is
#                        --local-user "$openpgp_fingerprint".
# openpgp_start KEY PASSWORD_FILE SECONDS; PASSWORD_FILE may be empty.
openpgp_start() {
  local key=$1 password_file=$2 seconds=$3 created
  [ -r "$key" ] || { echo "cannot read the OpenPGP key $key" >&2; return 1; }
  [ -z "$password_file" ] || [ -r "$password_file" ] ||
    { echo "cannot read the password file $password_file" >&2; return 1; }
  GNUPGHOME=$(mktemp -d "${TMPDIR:-/tmp}/tarmiq-gnupg.XXXXXX")
  export GNUPGHOME
  gpg --batch --quiet --import "$key" 2>/dev/null ||
    { echo "$key holds no OpenPGP key gpg can import" >&2; return 1; }
  # The first secret key that can sign, and when it was made.
  read -r openpgp_fingerprint created < <(gpg --batch --with-colons --list-secret-keys 2>/dev/null |
    awk -F: '$1 == "sec" && $12 ~ /[sS]/ { created = $6; want = 1 } want && $1 == "fpr" { print $10, created; exit }')
  [ -n "$openpgp_fingerprint" ] || { echo "$key holds no secret key that can sign" >&2; return 1; }
  openpgp_time=$(( seconds > created ? seconds : created ))
  openpgp_options=(--batch --yes --no-tty --faked-system-time "$openpgp_time!"
                   --pinentry-mode loopback --digest-algo SHA256)
  if [ -n "$password_file" ]; then
    openpgp_options+=(--passphrase-file "$password_file")
  else
    openpgp_options+=(--passphrase "")
  fi
}

openpgp_end() {
  if [ -n "${GNUPGHOME:-}" ] && [ -d "$GNUPGHOME" ]; then
    gpgconf --kill gpg-agent 2>/dev/null
    rm -rf "$GNUPGHOME"
  fi
}
