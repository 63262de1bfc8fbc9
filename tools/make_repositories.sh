#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes signed apt and dnf repositories of the Linux packages in PACKAGES (a release folder):
#   OUTPUT/apt/  suite "stable", component main, for amd64 and arm64: pool/, dists/stable/ with
#                Packages indices (also by hash), Release, InRelease and Release.gpg signed by the
#                key; the public key as tarmiq.asc;
#   OUTPUT/rpm/  a repository for each of x86_64 and aarch64, with repodata/repomd.xml and its
#                detached signature repomd.xml.asc; the public key as RPM-GPG-KEY-tarmiq;
#   OUTPUT/tarmiq.sources and OUTPUT/tarmiq.repo, what a machine puts in
#                /etc/apt/sources.list.d and /etc/yum.repos.d, for the repositories at URL.
# The RPMs must be signed by the same key already (configure with TARMIQ_OPENPGP_KEY): dnf
# checks each package too. Every index is dated by SOURCE_DATE_EPOCH, else by the last commit,
# as the packages are: the same packages and key give the same bytes. The key is used through a
# throwaway GnuPG home (tools/openpgp.sh).
# Usage: tools/make_repositories.sh --key FILE [--password-file FILE] [--url URL] PACKAGES OUTPUT
#   URL: where OUTPUT will be served from (file://OUTPUT by default).
set -euo pipefail
usage() {
  echo "usage: tools/make_repositories.sh --key FILE [--password-file FILE] [--url URL] PACKAGES OUTPUT" >&2
  exit 2
}
key="" password_file="" url=""
while [ $# -gt 0 ]; do
  case $1 in
    --key) key=${2:-} ;;
    --password-file) password_file=${2:-} ;;
    --url) url=${2:-} ;;
    --*) usage ;;
    *) break ;;
  esac
  shift 2 || usage
done
[ -n "$key" ] && [ $# -eq 2 ] && [ -d "$1" ] || usage
packages=$(realpath "$1")
mkdir -p "$2"
output=$(realpath "$2")
url=${url:-file://$output}
tools=$(cd "$(dirname "$0")" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$tools/.." log -1 --format=%ct 2>/dev/null) ||
    { echo "no SOURCE_DATE_EPOCH and no commit to date the indices by" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH

. "$tools/openpgp.sh"
trap openpgp_end EXIT
openpgp_start "$key" "$password_file" "$SOURCE_DATE_EPOCH"
sign=(gpg "${openpgp_options[@]}" --local-user "$openpgp_fingerprint")

debs=("$packages"/*.deb) rpms=("$packages"/*.rpm)
[ -e "${debs[0]}" ] && [ -e "${rpms[0]}" ] || { echo "$packages holds no Debian package or no RPM" >&2; exit 1; }
# Each RPM must carry this key's signature; a repository of unsigned packages would be refused.
short_id=${openpgp_fingerprint: -16}
for rpm in "${rpms[@]}"; do
  signature=$(rpm -qp --qf '%{RSAHEADER:pgpsig}%{DSAHEADER:pgpsig}' "$rpm" 2>/dev/null)
  [[ ${signature,,} == *"key id ${short_id,,}"* ]] ||
    { echo "$(basename "$rpm") is not signed by $openpgp_fingerprint: build with TARMIQ_OPENPGP_KEY" >&2; exit 1; }
done

# apt: the packages in the pool, an index for each architecture, a signed Release.
rm -rf "$output/apt"
mkdir -p "$output/apt/pool/main"
cp "${debs[@]}" "$output/apt/pool/main/"
cd "$output/apt"
for architecture in amd64 arm64; do
  index=dists/stable/main/binary-$architecture
  mkdir -p "$index"
  apt-ftparchive --arch "$architecture" packages pool >"$index/Packages"
  gzip -9nk "$index/Packages"
  xz -9k "$index/Packages"
done
apt-ftparchive -o APT::FTPArchive::Release::Origin=tarmiq -o APT::FTPArchive::Release::Label=tarmiq \
  -o APT::FTPArchive::Release::Suite=stable -o APT::FTPArchive::Release::Codename=stable \
  -o "APT::FTPArchive::Release::Architectures=amd64 arm64" -o APT::FTPArchive::Release::Components=main \
  -o "APT::FTPArchive::Release::Date=$(LC_ALL=C date -u -d "@$SOURCE_DATE_EPOCH" '+%a, %d %b %Y %H:%M:%S +0000')" \
  -o APT::FTPArchive::Release::Acquire-By-Hash=yes -o APT::FTPArchive::DoByHash=true \
  -o APT::FTPArchive::MD5=false -o APT::FTPArchive::SHA1=false \
  release dists/stable >Release.new
mv Release.new dists/stable/Release
"${sign[@]}" --clearsign --output dists/stable/InRelease dists/stable/Release 2>/dev/null
"${sign[@]}" --armor --detach-sign --output dists/stable/Release.gpg dists/stable/Release 2>/dev/null
gpg --batch --armor --export "$openpgp_fingerprint" >tarmiq.asc

# dnf: a repository per architecture, its repomd.xml signed.
rm -rf "$output/rpm"
mkdir -p "$output/rpm"
for architecture in x86_64 aarch64; do
  folder=$output/rpm/$architecture
  mkdir -p "$folder"
  cp "$packages"/*."$architecture".rpm "$folder/"
  touch --date="@$SOURCE_DATE_EPOCH" "$folder"/*.rpm
  createrepo_c --quiet --no-database --revision "$SOURCE_DATE_EPOCH" --set-timestamp-to-revision "$folder" >/dev/null
  "${sign[@]}" --armor --detach-sign --output "$folder/repodata/repomd.xml.asc" "$folder/repodata/repomd.xml" 2>/dev/null
done
cp "$output/apt/tarmiq.asc" "$output/rpm/RPM-GPG-KEY-tarmiq"

# What a machine puts in its configuration.
printf 'Types: deb\nURIs: %s/apt\nSuites: stable\nComponents: main\nSigned-By: /etc/apt/keyrings/tarmiq.asc\n' \
  "$url" >"$output/tarmiq.sources"
printf '[tarmiq]\nname=tarmiq\nbaseurl=%s/rpm/$basearch\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\ngpgkey=%s/rpm/RPM-GPG-KEY-tarmiq\n' \
  "$url" "$url" >"$output/tarmiq.repo"
