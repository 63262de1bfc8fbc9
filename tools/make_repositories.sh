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
#         /etc/yum.repos.d, for the repositories at URL (https://, or file: for tests).
# The key is the organisation's OpenPGP key, pinned by its fingerprint (tools/openpgp.sh), and
# the RPMs must carry its signature already (configure with TARMIQ_OPENPGP_KEY): dnf checks each.
#
# Release is dated by the publication (DATE, now unless --date gives it, for reproducible
# runs) and valid until DAYS later (--valid-days, 30 by default): after that apt refuses it, so
# a stale mirror or a replayed index is found out. Publish again before then: the interval to
# re-sign at.
#
# Clients never see half a repository: OUTPUT is a link to a folder beside it that the script
# made; each run builds a new folder there, copies into it the indices the previous Release and
# repomd.xml name (apt's by-hash files, dnf's repodata), so that a client that read the previous
# one still finds them, swaps the link in one rename, and only then removes the previous folder.
# An OUTPUT that is not such a link is refused, never changed. A web server must follow links.
# Usage: tools/make_repositories.sh --fingerprint FPR (--key FILE [--password-file FILE] | --gnupg-home DIR)
#            [--url URL] [--date EPOCH] [--valid-days DAYS] PACKAGES OUTPUT
set -euo pipefail
tools=$(cd "$(dirname "$0")" && pwd)
. "$tools/openpgp.sh"
usage() {
  echo "usage: tools/make_repositories.sh $openpgp_usage [--url URL] [--date EPOCH] [--valid-days DAYS] PACKAGES OUTPUT" >&2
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
[ $# -eq 2 ] && [ -d "$1" ] && [[ $valid_days =~ ^[1-9][0-9]*$ ]] || usage
date=${date:-$(date +%s)}
[[ $date =~ ^[0-9]+$ ]] || usage
packages=$(realpath "$1")
output=$(realpath -s "$2")
parent=$(dirname "$output") name=$(basename "$output")
url=${url:-file://$output}
case $url in
  https://* | file:/*) url=${url%/} ;;
  *) echo "the repositories must be served over https:// (file: for tests), not $url" >&2; exit 1 ;;
esac
mkdir -p "$parent"
previous=""
if [ -L "$output" ]; then
  previous=$(readlink -f "$output")
  [[ $(dirname "$previous") == "$parent" && $(basename "$previous") == ."$name".* && -f $previous/.tarmiq-repositories ]] ||
    { echo "$output links to $previous, which this script did not make: it is left as it is" >&2; exit 1; }
elif [ -e "$output" ]; then
  echo "$output is not the link this script publishes through: it is left as it is; name another" >&2
  exit 1
fi

trap 'openpgp_end; [ -z "${new:-}" ] || rm -rf "$new"' EXIT
openpgp_start "$date"
sign=(gpg "${openpgp_options[@]}" --local-user "$openpgp_signing_key")
new=$(mktemp -d "$parent/.$name.XXXXXX")
chmod 755 "$new"

# The architectures PACKAGES holds, by Debian's names and RPM's.
shopt -s nullglob
debs=("$packages"/*.deb) rpms=("$packages"/*.rpm)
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
  { echo "$packages holds no Debian package or no RPM of amd64 or arm64" >&2; exit 1; }
# Each RPM must carry this key's signature; a repository of unsigned packages would be refused.
short_id=${openpgp_signing_key%!}
short_id=${short_id: -16}
for rpm in "${rpms[@]}"; do
  signature=$(rpm -qp --qf '%{RSAHEADER:pgpsig}%{DSAHEADER:pgpsig}' "$rpm" 2>/dev/null)
  [[ ${signature,,} == *"key id ${short_id,,}"* ]] ||
    { echo "$(basename "$rpm") is not signed by $openpgp_fingerprint: build with TARMIQ_OPENPGP_KEY" >&2; exit 1; }
done

# apt: the packages in the pool, an index for each architecture, a signed Release.
mkdir -p "$new/apt/pool/main"
cp "${debs[@]}" "$new/apt/pool/main/"
cd "$new/apt"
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
openpgp_export tarmiq.asc

# dnf: a repository per architecture, its repomd.xml signed.
for architecture in "${rpm_architectures[@]}"; do
  folder=$new/rpm/$architecture
  mkdir -p "$folder"
  cp "$packages"/*."$architecture".rpm "$folder/"
  touch --date="@$date" "$folder"/*.rpm
  createrepo_c --quiet --no-database --revision "$date" --set-timestamp-to-revision "$folder" >/dev/null
  "${sign[@]}" --armor --detach-sign --output "$folder/repodata/repomd.xml.asc" "$folder/repodata/repomd.xml" 2>/dev/null
done
cp "$new/apt/tarmiq.asc" "$new/rpm/RPM-GPG-KEY-tarmiq"

# What a machine puts in its configuration.
printf 'Types: deb\nURIs: %s/apt\nSuites: stable\nComponents: main\nArchitectures: %s\nSigned-By: /etc/apt/keyrings/tarmiq.asc\n' \
  "$url" "${apt_architectures[*]}" >"$new/tarmiq.sources"
printf '[tarmiq]\nname=tarmiq\nbaseurl=%s/rpm/$basearch\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=%s/rpm/RPM-GPG-KEY-tarmiq\n' \
  "$url" "$url" >"$new/tarmiq.repo"

# The previous publication's indices, for clients that read its Release or repomd.xml before
# the swap: apt's by-hash files that its Release names, dnf's repodata files that its
# repomd.xml names.
if [ -n "$previous" ]; then
  if [ -f "$previous/apt/dists/stable/Release" ]; then
    awk '/^SHA256:/ { listing = 1; next } /^[^ ]/ { listing = 0 } listing { print $1, $3 }' \
      "$previous/apt/dists/stable/Release" |
      while read -r sum path; do
        kept=apt/dists/stable/$(dirname "$path")/by-hash/SHA256/$sum
        [ ! -f "$previous/$kept" ] || [ -e "$new/$kept" ] || { mkdir -p "$(dirname "$new/$kept")" && cp -p "$previous/$kept" "$new/$kept"; }
      done
  fi
  for repodata in "$previous"/rpm/*/repodata; do
    architecture=$(basename "$(dirname "$repodata")")
    [ -d "$new/rpm/$architecture/repodata" ] || continue
    grep -o 'href="repodata/[^"]*"' "$repodata/repomd.xml" | sed 's/^href="repodata\///; s/"$//' |
      while read -r file; do
        [ -e "$new/rpm/$architecture/repodata/$file" ] || cp -p "$repodata/$file" "$new/rpm/$architecture/repodata/"
      done
  done
fi

# The swap: one rename of a new link over the old one.
touch "$new/.tarmiq-repositories"
ln -sfn "$(basename "$new")" "$parent/.$name.link"
mv -T "$parent/.$name.link" "$output"
published=$new
new=""
[ -z "$previous" ] || rm -rf "$previous"
echo "published $output ($(basename "$published")), signed by the OpenPGP key $openpgp_fingerprint," \
     "valid until $(rfc2822 $((date + valid_days * 86400)))"
