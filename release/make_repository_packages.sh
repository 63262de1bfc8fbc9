#!/usr/bin/env bash

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Makes, in FOLDER, the two packages that set a machine up to take tarmiq from the
# repositories at URL (release/make_repositories.sh) in one install:
#   tarmiq-apt-source_VERSION_all.deb      the pinned key as the keyring
#       /etc/apt/keyrings/tarmiq-archive-keyring.gpg and /etc/apt/sources.list.d/tarmiq.sources,
#       which trusts that keyring for this repository alone (Signed-By); both are conffiles, so
#       "apt-get remove" keeps the source with its key (apt goes on reading the repository) and
#       "apt-get purge" takes both; on its first install it sets aside a tarmiq.sources of the
#       same repository that no package owns (the README's manual steps put one in place), so
#       that dpkg asks nothing; Debian names a package that installs an apt source "-apt-source";
#   tarmiq-release-VERSION-1.noarch.rpm   /etc/yum.repos.d/tarmiq.repo and the key it names,
#       /etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq, which an upgrade replaces, though rpm keeps trusting
#       a key it imported before (docs/publishing.md says how a rotation goes); signed by
#       the key (release/sign_rpm.sh).
# The key is the organisation's OpenPGP key, pinned by its fingerprint (release/openpgp.sh): its
# public part alone goes in. Every time stamp is SECONDS, so the same key and sources give the
# same bytes. MAINTAINER is "Name <address>". With --public-key FILE in place of the secret key
# (an auditor's rebuild, release/rebuild.py), the pinned key's public part is taken from FILE
# and the RPM is left unsigned: the same packages but for the RPM's signature header.
# Usage: release/make_repository_packages.sh --fingerprint FPR
#            (--key FILE [--password-file FILE] | --gnupg-home DIR | --public-key FILE)
#            --epoch SECONDS --url URL --maintainer MAINTAINER FOLDER
# Their names, version and release number are the manifest's (release/manifest.json).
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
. "$scripts/openpgp.sh"
. "$scripts/repository.sh"
usage() {
  echo "usage: release/make_repository_packages.sh $openpgp_usage --epoch SECONDS --url URL --maintainer MAINTAINER FOLDER" >&2
  echo "       (or --public-key FILE in place of the secret key: the RPM unsigned)" >&2
  exit 2
}
arguments=() url="" maintainer="" public_key=""
while [ $# -gt 1 ]; do
  case $1 in
    --url) url=$2 ;;
    --maintainer) maintainer=$2 ;;
    --public-key) public_key=$2 ;;
    --*) arguments+=("$1" "$2") ;;
    *) break ;;
  esac
  shift 2
done
[ $# -eq 1 ] && [ -d "$1" ] || usage
openpgp_arguments "${arguments[@]}" || usage
folder=$(realpath -- "$1")
epoch=$openpgp_epoch
repository_url_check "$url" || exit 1
version=$(/usr/bin/python3 "$scripts/manifest.py" version)
package_release=$(/usr/bin/python3 "$scripts/manifest.py" packageRelease)
apt_name=$(/usr/bin/python3 "$scripts/manifest.py" files kind=apt-setup)
dnf_name=$(/usr/bin/python3 "$scripts/manifest.py" files kind=dnf-setup)
# Written into control files and rpm macro text: no line ends, no "%", no quote.
[[ $maintainer =~ ^[A-Za-z0-9\ .,_-]+\ \<[A-Za-z0-9._+-]+@[A-Za-z0-9.-]+\>$ ]] ||
  { echo "the maintainer must be \"Name <address>\" in plain characters, not $(printf %q "$maintainer")" >&2; exit 1; }

trap 'openpgp_end; rm -rf "${work:-}"' EXIT
work=$(mktemp -d)
[[ $work =~ ^[A-Za-z0-9._/-]+$ ]] || { echo "rpmbuild cannot be given the folder $work safely: set TMPDIR to a plain path" >&2; exit 1; }
if [ -n "$public_key" ]; then
  [ -z "$openpgp_key$openpgp_home" ] || usage
  mkdir -m 700 "$work/public"
  # The same export as a signing run's: the pinned certificate alone, armoured.
  openpgp_pinned_keyring "$work/public" "$public_key" "$openpgp_pinned" && cp "$work/public/pinned.asc" "$work/key.asc" ||
    exit 1
else
  openpgp_start "$epoch"
  openpgp_export "$work/key.asc"
fi
export SOURCE_DATE_EPOCH=$epoch
day=$(LC_ALL=C date -u -d "@$epoch" '+%a %b %d %Y')
time=$(LC_ALL=C date -u -d "@$epoch" '+%a, %d %b %Y %H:%M:%S +0000')

# Dates every file and folder under $1 to the release, with fixed modes, whatever the umask.
settle() {
  find "$1" -type d -exec chmod 0755 {} + -o -type f -exec chmod 0644 {} +
  find "$1" -exec touch -h -d "@$epoch" {} +
}

# The Debian package.
name=tarmiq-apt-source
stage=$work/deb
mkdir -p "$stage/DEBIAN" "$stage/etc/apt/sources.list.d" "$stage/etc/apt/keyrings" "$stage/usr/share/doc/$name"
gpg --batch --dearmor <"$work/key.asc" >"$stage/etc/apt/keyrings/tarmiq-archive-keyring.gpg"
repository_sources "$url" "amd64 arm64" /etc/apt/keyrings/tarmiq-archive-keyring.gpg \
  >"$stage/etc/apt/sources.list.d/tarmiq.sources"
cp "$scripts/../res/copyright" "$stage/usr/share/doc/$name/copyright"
printf '%s (%s) unstable; urgency=medium\n\n  * Sets apt up to take tarmiq from its repository.\n\n -- %s  %s\n' \
  "$name" "$version" "$maintainer" "$time" | gzip -9n >"$stage/usr/share/doc/$name/changelog.gz"
(cd "$stage" && find etc usr -type f | sort | xargs md5sum) >"$stage/DEBIAN/md5sums"
# The source and its key stay together: a source kept without its key fails every apt-get update.
printf '%s\n' /etc/apt/keyrings/tarmiq-archive-keyring.gpg /etc/apt/sources.list.d/tarmiq.sources >"$stage/DEBIAN/conffiles"
# A machine set up by the README's manual steps already holds a tarmiq.sources of its own, over
# which dpkg would stop at a conffile prompt: on the first install, the very file those steps
# fetch (the one the repositories publish, known here by its SHA-256), owned by no package, is
# set aside where apt reads it no more (apt passes over *.dpkg-old); the key file it named stays,
# named by no source. Any other file is left to dpkg.
published=$(repository_sources "$url" "amd64 arm64" /etc/apt/keyrings/tarmiq.asc | sha256sum | cut -d' ' -f1)
cat >"$stage/DEBIAN/preinst" <<PREINST
#!/bin/sh
set -e
source=/etc/apt/sources.list.d/tarmiq.sources
if [ "\$1" = install ] && [ -z "\$2" ] && [ -f "\$source" ] && [ ! -L "\$source" ] &&
   ! dpkg-query -S "\$source" >/dev/null 2>&1 && echo "$published  \$source" | sha256sum -c --status; then
  mv -f "\$source" "\$source.dpkg-old"
fi
PREINST
# As dpkg-gencontrol counts it: each file's size in KiB rounded up, one for each folder.
size=$(cd "$stage" && find etc usr -printf '%y %s\n' | awk '{ total += $1 == "f" ? int(($2 + 1023) / 1024) : 1 } END { print total }')
cat >"$stage/DEBIAN/control" <<CONTROL
Package: $name
Version: $version
Architecture: all
Maintainer: $maintainer
Installed-Size: $size
Section: admin
Priority: optional
Multi-Arch: foreign
Description: apt source of tarmiq, with the key that signs it
 Sets apt up to install tarmiq and its updates from the organisation's
 repository: installs its source, and the OpenPGP key that signs it as a
 keyring apt trusts for that repository alone.
CONTROL
settle "$stage"
chmod 0755 "$stage/DEBIAN/preinst"
dpkg-deb --root-owner-group -Zxz -z9 --build "$stage" "$work/$apt_name" >/dev/null

# The RPM, built from a tree laid out as installed.
name=tarmiq-release
stage=$work/rpm
mkdir -p "$stage/etc/yum.repos.d" "$stage/etc/pki/rpm-gpg" "$stage/usr/share/licenses/$name"
repository_repo "$url" file:///etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq >"$stage/etc/yum.repos.d/tarmiq.repo"
cp "$work/key.asc" "$stage/etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq"
cp "$scripts/../res/copyright" "$stage/usr/share/licenses/$name/copyright"
settle "$stage"
cat >"$work/$name.recipe" <<RECIPE
$(cat "$scripts/reproducible.rpmmacros")
%define packager $maintainer
Name: $name
Version: $version
Release: $package_release
Summary: The tarmiq repository for dnf and yum, with the key that signs it
License: MIT
Group: System Environment/Base
BuildArch: noarch

%description
Sets dnf and yum up to install tarmiq and its updates from the
organisation's repository: installs its .repo file, and the OpenPGP key
that signs the repository and its packages.

%install
cp -a "$stage/." "%{buildroot}/"

%files
%config(noreplace) /etc/yum.repos.d/tarmiq.repo
%config /etc/pki/rpm-gpg/RPM-GPG-KEY-tarmiq
%dir /usr/share/licenses/$name
%license /usr/share/licenses/$name/copyright

%changelog
* $day $maintainer - $version-$package_release
- Sets dnf and yum up to take tarmiq from its repository.
RECIPE
# The same bytes from every build, as the program's RPMs (release/reproducible.rpmmacros, above).
rpmbuild -bb --quiet --define "_topdir $work/rpmbuild" "$work/$name.recipe" >"$work/rpmbuild.log" 2>&1 ||
  { cat "$work/rpmbuild.log" >&2; exit 1; }
mv "$work/rpmbuild/RPMS/noarch/$dnf_name" "$work/"
[ -n "$public_key" ] || bash "$scripts/sign_rpm.sh" "${arguments[@]}" "$work/$dnf_name"
# A link of that name in FOLDER is replaced, never written through.
cp --remove-destination "$work/$apt_name" "$work/$dnf_name" "$folder/"
