#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Publishes signed apt and dnf repositories of the Linux packages in PACKAGES (a release folder)
# at OUTPUT, for each architecture PACKAGES holds packages of:
#   apt/  suite "stable", component main: pool/, dists/stable/ with Packages indices (also by
#         hash), Release, InRelease and Release.gpg signed by the key; the public key as
#         tarmiq.asc;
#   rpm/  a repository for each of x86_64 and aarch64, with repodata/repomd.xml and its detached
#         signature repomd.xml.asc; the public key as RPM-GPG-KEY-tarmiq;
#   tarmiq.sources and tarmiq.repo, what a machine puts in /etc/apt/sources.list.d and
#         /etc/yum.repos.d, for the repositories at URL (https://, or file: for tests); each
#         names the key by its path on the machine, /etc/apt/keyrings/tarmiq.asc and
#         /etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq, where it goes once checked by its fingerprint:
#         never by a URL, from which dnf would take any key unasked.
# The key is the organisation's OpenPGP key, pinned by its fingerprint (release/openpgp.sh).
# PACKAGES is taken only as that key signed it: a copy of it must pass release/verify_release.sh
# with the fingerprint (SHA256SUMS.asc good by the key, every file listed and matching, every
# RPM signed by the key: configure with TARMIQ_OPENPGP_KEY), and only that copy is published.
# URL is https:// with a host (or file: for tests), in the characters of a URL's path without
# spaces, quotes or "$"; an OUTPUT of other characters is written into the file: URL encoded.
#
# Release is dated by the publication (DATE, now unless --date gives it, for reproducible
# runs) and valid until DAYS later (--valid-days, 30 by default): after that apt refuses it, so
# a stale mirror or a replayed index is found out. Publish again before then: the interval to
# re-sign at.
#
# Clients never see half a repository: OUTPUT is a link to a folder beside it that the script
# made; each run builds a new folder there, copies into it the indices the previous Release and
# repomd.xml name (apt's by-hash files, dnf's repodata) and the packages the previous Packages
# indices name, so that a client that read the previous one still finds them, swaps the link in
# one rename, and only then removes the previous folder. The previous folder is trusted only as
# far as the key signed it (its InRelease, its repomd.xml.asc), names of other forms are left
# out, and a link there is never followed nor copied. One publication at a time: a second waits
# for the first (a lock on OUTPUT's folder, held by this script's own shell for as long as it
# runs); a folder a killed run left beside OUTPUT is removed by the next. An OUTPUT that is not
# such a link is refused, never changed. A web server must follow links. Every file of PACKAGES
# must be a plain one: a link, FIFO, device or socket there is refused before the key is used.
# Usage: release/make_repositories.sh --fingerprint FPR (--key FILE [--password-file FILE] | --gnupg-home DIR)
#            [--url URL] [--date EPOCH] [--valid-days DAYS] PACKAGES OUTPUT
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
. "$scripts/openpgp.sh"
. "$scripts/repository.sh"
usage() {
  echo "usage: release/make_repositories.sh $openpgp_usage [--url URL] [--date EPOCH] [--valid-days DAYS] PACKAGES OUTPUT" >&2
  exit 2
}
url="" date="" valid_days=30
while [ $# -gt 0 ]; do
  case $1 in
    --url) url=${2:-} ;;
    --date) date=${2:-} ;;
    --valid-days) valid_days=${2:-} ;;
    --*) openpgp_option "$1" "${2:-}" || usage ;;
    *) break ;;
  esac
  shift 2 || usage
done
# A Release valid for at least a day and at most ten years, dated before the year 10000.
[ $# -eq 2 ] && [ -d "$1" ] && [[ $valid_days =~ ^[1-9][0-9]{0,3}$ ]] && [ "$valid_days" -le 3650 ] || usage
date=${date:-$(date +%s)}
[[ $date =~ ^[0-9]{1,12}$ ]] && [ "$date" -lt 253000000000 ] || usage
packages=$(realpath "$1")
output=$(realpath -s -m "$2")
parent=$(dirname "$output") name=$(basename "$output")
# What PACKAGES holds, before any key is used: plain files alone. A FIFO would hold the copy up.
for path in "$packages"/* "$packages"/.[!.]*; do
  [ -e "$path" ] || [ -L "$path" ] || continue
  [ -f "$path" ] && [ ! -L "$path" ] ||
    { echo "$path is not a plain file: nothing published" >&2; exit 1; }
done
# Percent-encodes each byte of $1 outside a URL path's plain characters.
url_path() {
  local LC_ALL=C text=$1 index character
  for ((index = 0; index < ${#text}; index++)); do
    character=${text:index:1}
    case $character in
      [A-Za-z0-9._~/-]) printf %s "$character" ;;
      *) printf %%%02X "'$character" ;;
    esac
  done
}
url=${url:-file://$(url_path "$output")}
url=${url%/}
repository_url_check "$url" || exit 1
mkdir -p "$parent"
# Whoever can write a folder on the way to OUTPUT can replace what is published, or the folder
# this script builds in: each must be ours or root's, and writable by no one else, unless it is
# sticky (as /tmp), which lets no one else rename what is ours in it. The path is taken as it
# really is, every link on it resolved, and used so from here on: a link on the way to a folder
# of another user's would hand that user the publication.
parent=$(realpath -e -- "$parent") output=$parent/$name
folder=$parent
while :; do
  read -r owner mode <<<"$(stat -c '%u %a' -- "$folder")"
  [[ $owner == 0 || $owner == "$EUID" ]] && { (( (8#$mode & 8#022) == 0 )) || (( (8#$mode & 8#1000) != 0 )); } ||
    { echo "$folder can be written by another user (owner $owner, mode $mode): nothing published" >&2; exit 1; }
  [ "$folder" != / ] || break
  folder=$(dirname "$folder")
done
# One publication at a time in OUTPUT's folder: a lock on the folder itself, so no file is made,
# held by this shell as long as it runs; no child keeps it past its end (GnuPG starts its agent
# with every other descriptor closed).
exec {lock}<"$parent"
flock "$lock"
# What a killed run left: its new folder, never linked, beside OUTPUT. Ours alone, under the lock.
for left in "$parent/.$name".??????; do
  [[ $left =~ /\.[^/]+\.[A-Za-z0-9]{6}$ ]] && [ -d "$left" ] && [ ! -L "$left" ] && [ -O "$left" ] || continue
  [ -L "$output" ] && [ "$(readlink -- "$output")" = "${left##*/}" ] && continue
  rm -rf -- "$left" "$left.link"
done
previous=""
if [ -L "$output" ]; then
  target=$(readlink "$output")
  [[ $target =~ ^\.[^/]+\.[A-Za-z0-9]{6}$ && $target == ."$name".* && -f $parent/$target/.tarmiq-repositories &&
     ! -L $parent/$target ]] ||
    { echo "$output links to $target, which this script did not make: it is left as it is" >&2; exit 1; }
  previous=$parent/$target
elif [ -e "$output" ]; then
  echo "$output is not the link this script publishes through: it is left as it is; name another" >&2
  exit 1
fi

trap 'openpgp_end; rm -rf "${work:-}"; [ -z "${new:-}" ] || rm -rf "$new" "$new.link"' EXIT
work=$(mktemp -d)
openpgp_start "$date"
sign=(gpg "${openpgp_options[@]}" --local-user "$openpgp_signing_key")
openpgp_export "$work/key.asc"
gpg --batch --dearmor <"$work/key.asc" >"$work/key.gpg"

# PACKAGES as the key signed it: copied first, links not followed, then verified, so that what
# is published is what was checked.
mkdir "$work/packages"
# Each opened without waiting and without following a link: a file turned into a FIFO since it was
# looked at reads as empty, and then fails the check of its sum.
for path in "$packages"/*; do
  dd if="$path" of="$work/packages/${path##*/}" iflag=nonblock,nofollow bs=1M status=none ||
    { echo "cannot read $path: nothing published" >&2; exit 1; }
done
# Judged by the key as this publisher holds it, never by the folder's tarmiq.asc: a subkey revoked
# since the release was signed stays revoked, whatever copy of the key the folder carries.
cp "$work/key.asc" "$work/packages/tarmiq.asc"
bash "$scripts/verify_release.sh" --fingerprint "$openpgp_fingerprint" "$work/packages" >/dev/null ||
  { echo "$packages is not a release the key $openpgp_fingerprint signed: nothing published" >&2; exit 1; }
packages=$work/packages

# The new tree, made empty by mktemp in OUTPUT's folder, is from here on the working directory,
# and every file is written relative to it: whoever can write OUTPUT's folder may rename it or
# put a link in its place, but cannot move this process out of it. It must be the folder mktemp
# made, seen so by its path: ours, 0700, empty, the same folder and not a link.
new=$(mktemp -d "$parent/.$name.XXXXXX")
cd "$new"
[ -O . ] && [ "$(stat -c %a .)" = 700 ] && [ -z "$(ls -A .)" ] && [ ! -L "$new" ] &&
  [ "$(stat -c %d:%i -- "$new")" = "$(stat -c %d:%i .)" ] ||
  { echo "$new was changed by another user as it was made: nothing published" >&2; exit 1; }

# The architectures PACKAGES holds, by Debian's names and RPM's.
shopt -s nullglob
debs=("$packages"/*.deb) noarch_rpms=("$packages"/*.noarch.rpm)
apt_architectures=() rpm_architectures=()
for architecture in amd64 arm64; do
  files=("$packages"/*_"$architecture".deb)
  [ ${#files[@]} -eq 0 ] || apt_architectures+=("$architecture")
done
for architecture in x86_64 aarch64; do
  files=("$packages"/*."$architecture".rpm)
  [ ${#files[@]} -eq 0 ] || rpm_architectures+=("$architecture")
done
[ ${#apt_architectures[@]} -gt 0 ] && [ ${#rpm_architectures[@]} -gt 0 ] ||
  { echo "$1 holds no Debian package or no RPM of amd64 or arm64" >&2; exit 1; }

# apt: the packages in the pool, an index for each architecture, a signed Release.
mkdir -p apt/pool/main
cp "${debs[@]}" apt/pool/main/
cd apt
for architecture in "${apt_architectures[@]}"; do
  index=dists/stable/main/binary-$architecture
  mkdir -p "$index"
  apt-ftparchive --arch "$architecture" packages pool >"$index/Packages"
  gzip -9nk "$index/Packages"
  xz -9k "$index/Packages"
done
rfc2822() { LC_ALL=C date -u -d "@$1" '+%a, %d %b %Y %H:%M:%S +0000'; }
apt-ftparchive -o APT::FTPArchive::Release::Origin=tarmiq -o APT::FTPArchive::Release::Label=tarmiq \
  -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
  -o "APT::FTPArchive::Release::Architectures=${apt_architectures[*]}" -o APT::FTPArchive::Release::Components=main \
  -o "APT::FTPArchive::Release::Date=$(rfc2822 "$date")" \
  -o APT::FTPArchive::Release::Acquire-By-Hash=yes -o APT::FTPArchive::DoByHash=true \
  -o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false \
  release dists/stable >Release.new
# apt-ftparchive would count the validity from now, not from the date.
awk -v until="$(rfc2822 $((date + valid_days * 86400)))" '{ print } /^Date: / { print "Valid-Until: " until }' \
  Release.new >dists/stable/Release
rm Release.new
"${sign[@]}" --clearsign --output dists/stable/InRelease dists/stable/Release 2>/dev/null
"${sign[@]}" --armor --detach-sign --output dists/stable/Release.gpg dists/stable/Release 2>/dev/null
cp "$work/key.asc" tarmiq.asc
cd ..

# dnf: a repository per architecture, its repomd.xml signed.
for architecture in "${rpm_architectures[@]}"; do
  folder=rpm/$architecture
  mkdir -p "$folder"
  cp "$packages"/*."$architecture".rpm "$folder/"
  [ ${#noarch_rpms[@]} -eq 0 ] || cp "${noarch_rpms[@]}" "$folder/"
  touch --date="@$date" "$folder"/*.rpm
  createrepo_c --quiet --no-database --revision "$date" --set-timestamp-to-revision "$folder" >/dev/null
  "${sign[@]}" --armor --detach-sign --output "$folder/repodata/repomd.xml.asc" "$folder/repodata/repomd.xml" 2>/dev/null
done
cp "$work/key.asc" rpm/RPM-GPG-KEY-tarmiq

# What a machine puts in its configuration.
repository_sources "$url" "${apt_architectures[*]}" /etc/apt/keyrings/tarmiq.asc >tarmiq.sources
repository_repo "$url" file:///etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq >tarmiq.repo

# Copies the previous publication's file $1 to $2, when every component of its path there is a
# plain folder or file, never a link; gives 1 when it is not such a file. The copy is judged,
# never the original, which another user may change once it has been looked at.
fetch() {
  local prefix=$previous component IFS=/
  for component in $1; do
    prefix=$prefix/$component
    [ -e "$prefix" ] && [ ! -L "$prefix" ] || return 1
  done
  [ -f "$prefix" ] && mkdir -p "$(dirname "$2")" && cp -P -- "$prefix" "$2" && [ -f "$2" ] && [ ! -L "$2" ]
}

# Carries the previous publication's file $1 into the new tree (or to $3) when it is not there
# already and its SHA-256 is $2, the sum a signed index gives it; a copy without it is removed.
carry() {
  local destination=${3:-$1}
  [ ! -e "$destination" ] && fetch "$1" "$destination" || return 1
  [ "$(sha256sum <"$destination" | cut -d' ' -f1)" = "$2" ] && return 0
  echo "the previous $1 does not have the SHA-256 its signed index gives: not kept" >&2
  rm -f -- "$destination"
  return 1
}

# The previous publication's indices and packages, for clients that read its Release or
# repomd.xml before the swap: apt's by-hash files that its Release names and the packages its
# Packages indices name, dnf's repodata files that its repomd.xml names; each only when the key
# signed what names it, each name of the form this script writes, each with the sum that
# names it.
if [ -n "$previous" ]; then
  if fetch apt/dists/stable/InRelease "$work/InRelease" &&
     openpgp_verify "$work/key.gpg" "$openpgp_fingerprint" --output "$work/Release" "$work/InRelease" 2>/dev/null; then
    awk '/^SHA256:/ { listing = 1; next } /^[^ ]/ { listing = 0 } listing { print $1, $3 }' "$work/Release" |
      while read -r sum path; do
        [[ $sum =~ ^[0-9a-f]{64}$ && $path =~ ^main/binary-[a-z0-9]+/Packages(\.gz|\.xz)?$ ]] || continue
        carry "apt/dists/stable/$(dirname "$path")/by-hash/SHA256/$sum" "$sum" || true
        # The plain index, when it is what Release gives, names the packages to keep, each with
        # its SHA-256.
        [[ $path == */Packages ]] && rm -f "$work/Packages" &&
          carry "apt/dists/stable/$path" "$sum" "$work/Packages" || continue
        awk '/^Filename: / { file = $2 } /^SHA256: / { sum = $2 } /^$/ { if (file != "") print sum, file; file = sum = "" }
             END { if (file != "") print sum, file }' "$work/Packages" |
          while read -r package_sum file; do
            [[ $package_sum =~ ^[0-9a-f]{64}$ && $file =~ ^pool/main/[a-z0-9][a-z0-9.+~_-]*\.deb$ ]] &&
              carry "apt/$file" "$package_sum" || true
          done
      done
  else
    echo "the previous apt repository is not signed by the key $openpgp_fingerprint: nothing of it is kept" >&2
  fi
  for architecture in "${rpm_architectures[@]}"; do
    repodata=rpm/$architecture/repodata
    rm -f "$work/repomd.xml" "$work/repomd.xml.asc"
    fetch "$repodata/repomd.xml" "$work/repomd.xml" || continue
    if ! fetch "$repodata/repomd.xml.asc" "$work/repomd.xml.asc" ||
       ! openpgp_verify "$work/key.gpg" "$openpgp_fingerprint" "$work/repomd.xml.asc" "$work/repomd.xml" 2>/dev/null; then
      echo "the previous $architecture repodata is not signed by the key $openpgp_fingerprint: none of it is kept" >&2
      continue
    fi
    # Each data file's SHA-256 and name, from its <checksum> and <location> (not <open-checksum>).
    sed -n 's/^ *<checksum type="sha256">\([0-9a-f]*\)<\/checksum>$/\1/p; s/^ *<location href="repodata\/\([^"]*\)"\/>$/\1/p' \
        "$work/repomd.xml" | paste - - |
      while read -r sum file; do
        [[ $sum =~ ^[0-9a-f]{64}$ && $file =~ ^[0-9a-f]{64}-[a-z_]+\.xml(\.(gz|xz|zst|bz2))?$ ]] &&
          carry "$repodata/$file" "$sum" || true
      done
  done
fi

# The swap: one rename of a new link, named for this run, over the old one; made only if no
# file of that name is there, never through one. Every file readable by the web server, whatever
# the umask the publisher runs under.
touch .tarmiq-repositories
find . -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
ln -sn "$(basename "$new")" "$new.link"
mv -T "$new.link" "$output"
published=$new
new=""
[ -z "$previous" ] || rm -rf "$previous"
echo "published $output ($(basename "$published")), signed by the OpenPGP key $openpgp_fingerprint," \
     "valid until $(rfc2822 $((date + valid_days * 86400)))"
