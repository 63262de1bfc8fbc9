# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Sourced by the scripts that write what a machine puts in its configuration to take the
# repositories (release/make_repositories.sh, release/make_repository_packages.sh): one URL check
# and one form of each file, whoever writes it.

# Fails, saying why, unless $1 is a repository URL that can be written into a configuration
# file as it is: https:// with a host (or file: for tests), then a path of a URL's plain
# characters. Nothing in it may end a line, quote, or name a variable dnf expands ($basearch).
repository_url_check() {
  [[ $1 =~ ^(https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]{1,5})?|file:)(/[A-Za-z0-9._~%/:@+,=-]*)?$ ]] &&
    [[ $1 == https://* || $1 == file:/* ]] && return 0
  echo "the repositories must be served over https:// from a host (file: for tests), in a URL of plain characters," \
       "not $(printf %q "$1")" >&2
  return 1
}

# Prints the deb822 source of the apt repository at URL $1 (checked), for the architectures $2,
# whose key is the keyring file $3.
repository_sources() {
  printf 'Types: deb\nURIs: %s/apt\nSuites: stable\nComponents: main\nArchitectures: %s\nSigned-By: %s\n' "$1" "$2" "$3"
}

# Prints the .repo file of the dnf repositories at URL $1 (checked), whose key is at the URL $2.
repository_repo() {
  printf '[tarmiq]\nname=tarmiq\nbaseurl=%s/rpm/$basearch\nenabled=1\ngpgcheck=1\nrepo_gpgcheck=1\nmetadata_expire=6h\ngpgkey=%s\n' \
    "$1" "$2"
}
