#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Runs the README's first set-up command, which builds tarmiq and runs it once, as printed, in
a fresh clone of the commit, as root, in namespaces of its own (uts, mount) whose host name
/etc/hosts resolves: to 127.0.1.1, as on stock Debian, under bash, it must end with
"127.0.1.0" and "exit status 0", as the README says; to 10.9.8.7, run again under dash, a
miss, with "10.9.8.0" and "exit status 1". Needs the network, for apt-get update.

Usage: check_setup_command.py"""

import os
import re
import subprocess
import sys
import tempfile

from harness import SOURCE, CheckArguments, Skip, Tally

HOST = "tarmiq-setup"
# Inside the namespaces: takes the host name, lays the hosts file $1 over /etc/hosts, and runs
# the command $3 by the shell $4 in the clone $2.
MACHINE = r"""
set -e
hostname "$0"
mount --bind "$1" /etc/hosts
cd "$2"
exec "$4" -c "$3"
"""


def main():
    CheckArguments(__doc__, len(sys.argv) == 1)
    if os.geteuid() != 0:
        Skip("needs root for apt-get and its namespaces")
    readme = open(os.path.join(SOURCE, "README.md")).read()
    section = readme[readme.index("## Set up"):]
    blocks = re.findall(r"```sh\n(.*?)\n```", section, re.DOTALL)
    tally = Tally()
    if not blocks or "build/release/src/tarmiq" not in blocks[0]:
        tally.Check("the README gives a command that builds tarmiq and runs it", ["none under Set up"])
        return tally.Finish()
    command = blocks[0]
    # What the README says the command ends with on stock Debian.
    said = re.search(r"whose host name resolves to ([0-9.]+): `([0-9.]+)`, `(exit status \d+)`", " ".join(section.split()))
    if said is None:
        tally.Check("the README says what the command prints", ["it does not"])
        return tally.Finish()
    with tempfile.TemporaryDirectory() as scratch:
        clone = os.path.join(scratch, "tarmiq")
        subprocess.run(["git", "clone", "-q", SOURCE, clone], check=True)
        hosts = os.path.join(scratch, "hosts")
        for shell, address, expected in (("/bin/bash", said.group(1), [said.group(2), said.group(3)]),
                                         ("/bin/dash", "10.9.8.7", ["10.9.8.0", "exit status 1"])):
            with open(hosts, "w") as handle:
                handle.write(f"127.0.0.1 localhost\n{address} {HOST}\n")
            run = subprocess.run(["unshare", "--uts", "--mount", "sh", "-c", MACHINE, HOST, hosts, clone, command, shell],
                                 capture_output=True, text=True, stdin=subprocess.DEVNULL)
            # The last two lines: the network tarmiq printed, then its status.
            tally.Check(f"the build command under {shell}, the host name at {address}, ends {expected}",
                        [] if run.stdout.splitlines()[-2:] == expected else
                        [f"status {run.returncode}: {run.stdout[-400:]!r} {run.stderr[-600:]!r}"])
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
