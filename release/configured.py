#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Prints the value a build tree was configured with for the cache entry NAME, or nothing when
it has none, as CMake's file API reports it (the cache-v2 object, which release/release.sh asks
for before it configures the tree): what the tree builds with, whether given on this run's
command line or on an earlier one. Exits 1 when the tree holds no such reply.

Usage: configured.py BUILD_TREE NAME"""

import glob
import json
import os
import sys


def Main(arguments):
    if len(arguments) != 2:
        print(__doc__.split("Usage: ")[1], file=sys.stderr)
        return 2
    tree, name = arguments
    replies = os.path.join(tree, ".cmake", "api", "v1", "reply")
    indices = sorted(glob.glob(os.path.join(replies, "index-*.json")))
    if not indices:
        print(f"configured.py: {tree} holds no reply of CMake's file API", file=sys.stderr)
        return 1
    with open(indices[-1]) as handle:
        objects = json.load(handle)["objects"]
    (cache,) = [entry for entry in objects if entry["kind"] == "cache"]
    with open(os.path.join(replies, cache["jsonFile"])) as handle:
        entries = json.load(handle)["entries"]
    print("".join(entry["value"] for entry in entries if entry["name"] == name))
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
