# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Sourced by the scripts that sign with the organisation's OpenPGP key (release/sign_rpm.sh,
# release/make_repositories.sh, release/sign_release.sh), which get the key one of two ways:
#   a key file: an ASCII-armoured secret key (gpg --export-secret-subkeys is enough), imported
#     into a throwaway GnuPG home made for this run in TMPDIR, outside every build and package
#     folder, whose agent caches no passphrase, removed with its agent and socket folder at the
#     end; a run killed with everything it started (its keeper too: a container's stop, a cgroup
#     kill) leaves its home until the next run in that TMPDIR removes it, which it knows by a
#     lock no process holds any more. Point TMPDIR at a memory file system (/dev/shm, a tmpfs)
#     so that the imported key never reaches a disk;
#   a GnuPG home of the organisation's (its key may sit on a smartcard): used as it is, never
#     imported into or changed, its agent asking for the passphrase or PIN as it is set up to.
# Either way the key is the one the fingerprint pins: a key file or home without it is refused.
# The signing key is that fingerprint's own key that can sign (the newest of its subkeys and its
# primary, or the subkey the fingerprint names), chosen explicitly ("FPR!"); one that is revoked
# or expired, whose primary is, or whose secret part is missing (a stub) is refused, saying so.
#
# The scripts take the key by these options, which openpgp_option reads:
#   --fingerprint FPR         the pinned key, always;
#   --key FILE [--password-file FILE] | --gnupg-home DIR.
# openpgp_start SECONDS then turns core dumps off for the script and sets:
#   GNUPGHOME            the home; openpgp_end (call it from a trap) removes a throwaway one;
#   openpgp_fingerprint  the pinned key's primary fingerprint;
#   openpgp_signing_key  the signing key's fingerprint with "!";
#   openpgp_time         the signing time: the later of SECONDS (the release's) and the signing
#                        key's creation, so the same key signs the same bytes alike and never
#                        before the key existed, which verifiers refuse; never later than now;
#   openpgp_options      gpg's options for signing: batch, that time, SHA-256 and, for a key
#                        file, the password read by gpg itself from its file (on no command
#                        line). The key is --local-user "$openpgp_signing_key".
openpgp_key="" openpgp_password_file="" openpgp_home="" openpgp_pinned=""
openpgp_usage="--fingerprint FPR (--key FILE [--password-file FILE] | --gnupg-home DIR)"

# Takes one of the options above with its value; fails on any other.
openpgp_option() {
  case $1 in
    --fingerprint) openpgp_pinned=$2 ;;
    --key) openpgp_key=$2 ;;
    --password-file) openpgp_password_file=$2 ;;
    --gnupg-home) openpgp_home=$2 ;;
    *) return 1 ;;
  esac
}

# Reads --epoch SECONDS and the options above, up to the first argument that is none of them:
# sets openpgp_epoch, and openpgp_rest to the arguments left; fails on anything else.
openpgp_arguments() {
  openpgp_epoch=""
  while [ $# -gt 0 ]; do
    case $1 in
      --epoch) openpgp_epoch=${2:-} ;;
      --*) openpgp_option "$1" "${2:-}" || return 1 ;;
      *) break ;;
    esac
    shift 2 || return 1
  done
  [[ $openpgp_epoch =~ ^[0-9]+$ ]] || return 1
  openpgp_rest=("$@")
}

openpgp_start() {
  local fingerprint=${openpgp_pinned^^} seconds=$1 key=$openpgp_key password_file=$openpgp_password_file
  local home=$openpgp_home now listing choice
  # A core dump of a signing run could hold the passphrase or the key.
  ulimit -c 0
  [ -n "$key$home" ] || { echo "no OpenPGP key: give --key FILE or --gnupg-home DIR" >&2; return 1; }
  [[ $fingerprint =~ ^[0-9A-F]{40}$ ]] ||
    { echo "the OpenPGP key must be pinned by its fingerprint, 40 hexadecimal digits, not '$openpgp_pinned'" >&2; return 1; }
  [[ $seconds =~ ^[0-9]+$ ]] || { echo "no signing time" >&2; return 1; }
  [ -z "$password_file" ] || [ -r "$password_file" ] ||
    { echo "cannot read the password file $password_file" >&2; return 1; }
  # Made absolute: the scripts change their working folder after this.
  [ -z "$password_file" ] || password_file=$(realpath -- "$password_file")
  [ -z "$key" ] || key=$(realpath -- "$key")
  [ -z "$home" ] || home=$(realpath -- "$home")
  if [ -n "$home" ]; then
    [ -z "$key" ] || { echo "give a key file or a GnuPG home, not both" >&2; return 1; }
    [ -d "$home" ] || { echo "no GnuPG home $home" >&2; return 1; }
    export GNUPGHOME=$home
    openpgp_own_home=false
  else
    [ -r "$key" ] || { echo "cannot read the OpenPGP key $key" >&2; return 1; }
    openpgp_new_home "${TMPDIR:-/tmp}" || return 1
    openpgp_own_home=true
    # A keeper takes the home, the key imported into it, and its agent away once this shell is
    # gone, however it ended (SIGKILL too, which no trap sees): it waits in a session of its own
    # for the end of a pipe that this shell and its children alone hold. GnuPG starts its agent
    # with every other descriptor closed, so the agent does not keep the pipe open. A home that
    # openpgp_end took away is left alone: the keeper then runs no gpgconf, which, removing a
    # socket folder, could take away the folder the next run is making its own in.
    exec {openpgp_keeper}> >(exec setsid sh -c 'cat >/dev/null; [ -d "$1" ] || exit 0
                                                GNUPGHOME=$1 gpgconf --kill gpg-agent; rm -rf -- "$1"' \
                                  sh "$GNUPGHOME" >/dev/null 2>&1)
    printf 'default-cache-ttl 0\nmax-cache-ttl 0\n' >"$GNUPGHOME/gpg-agent.conf"
    gpg --batch --quiet --import "$key" 2>/dev/null ||
      { echo "$key holds no OpenPGP key gpg can import" >&2; return 1; }
  fi
  now=$(date +%s)
  listing=$(gpg --batch --with-colons --fixed-list-mode --list-secret-keys "$fingerprint" 2>/dev/null) ||
    { echo "${key:-$home} holds no secret key $fingerprint: not the key the build pins" >&2; return 1; }
  # Each sec and ssb record: validity, creation, expiry, capabilities (lower case: the key's
  # own) and the secret's whereabouts ("#": a stub without it), then its fingerprint. Prints
  # "primary signing-key created", or "refused reason". A newer good key outweighs a bad one.
  choice=$(awk -F: -v wanted="$fingerprint" -v now="$now" '
    $1 == "sec" || $1 == "ssb" { kind = $1; validity = $2; created = $6; expires = $7; caps = $12; secret = $15; next }
    $1 == "fpr" && kind != "" {
      fpr = $10
      bad = validity == "r" ? "revoked" : (expires != "" && expires <= now) ? "expired" : ""
      if (kind == "sec") { primary = fpr; primary_bad = bad }
      if (wanted == primary || wanted == fpr) {
        if (caps !~ /s/) why = why ? why : "has no key that can sign"
        else if (bad != "") why = "its signing key " fpr " is " bad
        else if (secret == "#") why = "the secret of its signing key " fpr " is not there"
        else if (created > best_created) { best = fpr; best_created = created }
      }
      kind = ""
    }
    END {
      if (primary_bad != "") print "refused", "is " primary_bad
      else if (best != "") print primary, best, best_created
      else print "refused", why ? why : "has no key that can sign"
    }' <<<"$listing")
  if [[ $choice == refused* ]]; then
    echo "the OpenPGP key $fingerprint ${choice#refused }" >&2
    return 1
  fi
  read -r openpgp_fingerprint openpgp_signing_key openpgp_time <<<"$choice"
  echo "signing with the OpenPGP key $openpgp_fingerprint (signing key $openpgp_signing_key)" >&2
  openpgp_signing_key+="!"
  openpgp_time=$(( seconds > openpgp_time ? seconds : openpgp_time ))
  openpgp_time=$(( openpgp_time < now ? openpgp_time : now ))
  openpgp_options=(--batch --yes --no-tty --faked-system-time "$openpgp_time!" --digest-algo SHA256)
  # A password file is read by gpg itself; without one, a GnuPG home's agent asks as it is
  # set up to (a smartcard's PIN pad, a pinentry), and a key file's key has no password.
  if [ -n "$password_file" ]; then
    openpgp_options+=(--pinentry-mode loopback --passphrase-file "$password_file")
  elif $openpgp_own_home; then
    # An empty password, from a file: an empty argument would not survive rpm's macro text.
    : >"$GNUPGHOME/no-password"
    openpgp_options+=(--pinentry-mode loopback --passphrase-file "$GNUPGHOME/no-password")
  fi
}

# Exports the pinned certificate's public part alone, armoured, to the file $1: a stranger's
# block in the home that carries its fingerprint as a subkey is left out (openpgp_pinned_keyring).
openpgp_export() {
  local scratch status
  scratch=$(mktemp -d) || return 1
  mkdir -m 700 "$scratch/home"
  gpg --batch --armor --export "$openpgp_fingerprint" >"$scratch/exported.asc" 2>/dev/null &&
    openpgp_pinned_keyring "$scratch/home" "$scratch/exported.asc" "$openpgp_fingerprint" &&
    cp "$scratch/home/pinned.asc" "$1"
  status=$?
  gpgconf --homedir "$scratch/home" --kill all 2>/dev/null
  rm -rf "$scratch"
  return $status
}

# Makes the throwaway home in the folder $1 and sets GNUPGHOME to it, held by a lock on it that
# this shell keeps (and every process it starts after, but the agent, which GnuPG starts with
# every other descriptor closed); first removes, with its agent, every home of ours there whose
# lock no process holds: a run killed with its keeper left it. Both under a lock on $1 itself,
# so that no run takes a home another has made but not yet locked.
openpgp_new_home() {
  local folder=$1 left held
  exec {held}<"$folder" && flock "$held" || { echo "cannot lock $folder" >&2; return 1; }
  for left in "$folder"/tarmiq-gnupg.??????; do
    [ -d "$left" ] && [ ! -L "$left" ] && [ -O "$left" ] && [ -f "$left/.held" ] || continue
    if flock -n "$left/.held" true; then
      GNUPGHOME=$left gpgconf --kill gpg-agent 2>/dev/null
      rm -rf -- "$left"
      echo "removed $left, which a killed signing run left" >&2
    fi
  done
  GNUPGHOME=$(mktemp -d "$folder/tarmiq-gnupg.XXXXXX") && : >"$GNUPGHOME/.held" &&
    exec {openpgp_home_lock}<"$GNUPGHOME/.held" && flock "$openpgp_home_lock" ||
    { exec {held}<&-; echo "cannot make a GnuPG home in $folder" >&2; return 1; }
  export GNUPGHOME
  exec {held}<&-
}

openpgp_end() {
  if [ "${openpgp_own_home:-false}" = true ] && [ -d "${GNUPGHOME:-}" ]; then
    gpgconf --kill gpg-agent 2>/dev/null
    gpgconf --remove-socketdir 2>/dev/null
    rm -rf "$GNUPGHOME"
  fi
}

# How every script checks a signature (release/verify_release.sh, release/make_repositories.sh,
# release/sign_rpm.sh): against the one certificate whose primary fingerprint is the pinned one,
# neither revoked nor expired, and only by that certificate's primary or one of its own
# subkeys, none of them revoked or expired.

# Makes the keyring of the pinned certificate, FPR ($3), out of the key file $2, in the scratch
# GnuPG home $1 (made by the caller, used for nothing else): $1/pinned.asc (armoured) and
# $1/pinned.gpg (for gpgv). Every other certificate the file holds is dropped. One that carries
# FPR as a subkey (a copy of the pinned primary's public packet, which anyone can make) is a
# forgery and refuses the file: gpg --export FPR would export it too, and placed before the
# genuine certificate it keeps gpg from importing that. Refuses, saying why, a file without the
# certificate, and a certificate that is revoked (a revocation in the file counts) or expired.
openpgp_pinned_keyring() {
  local home=$1 file=$2 fingerprint=${3^^} listing other state impostor
  local gpg=(gpg --homedir "$home" --batch --quiet --no-autostart --with-colons --fixed-list-mode)
  # A block gpg does not take fails the import; what it took is judged below.
  "${gpg[@]}" --import "$file" 2>/dev/null
  listing=$("${gpg[@]}" --list-keys 2>/dev/null)
  impostor=$(awk -F: -v wanted="$fingerprint" '
    $1 == "pub" || $1 == "sub" { kind = $1; next }
    $1 == "fpr" && kind == "pub" { primary = $10 }
    $1 == "fpr" && kind == "sub" && $10 == wanted && primary != wanted { print primary; exit }
    { kind = "" }' <<<"$listing")
  [ -z "$impostor" ] ||
    { echo "$file holds the key $impostor, which carries $fingerprint as a subkey: a forgery" >&2; return 1; }
  for other in $(awk -F: '$1 == "pub" { primary = 1; next } $1 == "fpr" && primary { print $10; primary = 0 }' <<<"$listing"); do
    [ "$other" = "$fingerprint" ] || "${gpg[@]}" --yes --delete-keys "$other!" 2>/dev/null ||
      { echo "cannot set the key $other of $file aside" >&2; return 1; }
  done
  listing=$("${gpg[@]}" --list-keys 2>/dev/null)
  # The validity field of each certificate left: exactly one, the pinned one's.
  state=$(awk -F: -v wanted="$fingerprint" '$1 == "pub" { validity = $2; primary = 1; next }
            $1 == "fpr" && primary { print $10 == wanted ? validity : "other"; primary = 0 }' <<<"$listing")
  case $state in
    "") echo "$file does not hold the key $fingerprint" >&2; return 1 ;;
    *$'\n'* | other) echo "$file holds more than the key $fingerprint" >&2; return 1 ;;
    r) echo "the key $fingerprint is revoked" >&2; return 1 ;;
    e) echo "the key $fingerprint has expired" >&2; return 1 ;;
  esac
  "${gpg[@]}" --armor --export "$fingerprint" >"$home/pinned.asc" 2>/dev/null &&
    "${gpg[@]}" --dearmor <"$home/pinned.asc" >"$home/pinned.gpg" 2>/dev/null
}

# Checks with gpgv against the keyring $1 (openpgp_pinned_keyring's pinned.gpg) that a
# signature is good, by the certificate FPR ($2): gpgv's VALIDSIG names its primary, and no key
# it used is revoked or expired (gpgv itself accepts a good signature by a revoked or expired
# key). With openpgp_signers set (fingerprints, separated by spaces: the signing subkeys the
# organisation publishes beside FPR), the key that made the signature must be one of them: a
# subkey revoked since, whose revocation a key file leaves out, then counts for nothing. The
# other arguments are gpgv's: options, then the signature and the signed file, or "--output
# FILE" and a clear-signed file, whose signed text goes to FILE. Says what it refused.
openpgp_signers=""
openpgp_verify() {
  local keyring=$1 fingerprint=${2^^} status primary signer
  shift 2
  status=$(gpgv --status-fd 1 --keyring "$keyring" "$@" 2>/dev/null) ||
    { echo "not a good signature by the key $fingerprint" >&2; return 1; }
  case $status in
    *"[GNUPG:] REVKEYSIG "* | *"[GNUPG:] KEYREVOKED"*) echo "signed by a revoked key" >&2; return 1 ;;
    *"[GNUPG:] EXPKEYSIG "* | *"[GNUPG:] KEYEXPIRED "*) echo "signed by an expired key" >&2; return 1 ;;
    *"[GNUPG:] EXPSIG "*) echo "the signature has expired" >&2; return 1 ;;
  esac
  # VALIDSIG: the key that signed (its first field), then its primary (its tenth).
  read -r signer primary <<<"$(awk '$1 == "[GNUPG:]" && $2 == "VALIDSIG" { print $3, $12 }' <<<"$status")"
  [ "$primary" = "$fingerprint" ] ||
    { echo "signed by the key ${primary:-none}, not by $fingerprint" >&2; return 1; }
  [ -z "$openpgp_signers" ] || [[ " ${openpgp_signers^^} " == *" $signer "* ]] ||
    { echo "signed by the subkey $signer, which is not one of the signing keys $openpgp_signers" >&2; return 1; }
}

# Checks that each RPM after the first two arguments carries a good signature by the armoured
# public key $2 alone, in a scratch rpm database made at $1 ("digests OK" alone, an unsigned
# RPM, is not enough); prints what rpm said of the first that does not.
openpgp_check_rpms() {
  local database=$1 key=$2 rpm checked
  shift 2
  rpmkeys --dbpath "$database" --import "$key" || return 1
  for rpm; do
    checked=$(rpmkeys --dbpath "$database" --checksig -- "$rpm" 2>&1) && [[ $checked == *" signatures OK" ]] ||
      { echo "$rpm: $checked"; return 1; }
  done
}
