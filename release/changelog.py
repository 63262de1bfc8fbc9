#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Writes the packages' changelog from CHANGELOG.md, where the changes are written once: a
Debian changelog (debian) or the %changelog of an RPM's build recipe (rpm), one entry for each "## VERSION
(YYYY-MM-DD)" section, newest first, its paragraph and each of its items an item of the entry,
wrapped to 76 columns, without Markdown's backquotes. Each entry is dated at midnight UTC of its
day and signed by MAINTAINER. The newest entry must be the manifest's version, dated the
manifest's release day: a changelog that disagrees with the release is refused (status 1).

Usage: changelog.py debian|rpm MAINTAINER CHANGELOG.md OUTPUT"""

import datetime
import re
import sys
import textwrap

import manifest

HEADING = re.compile(r"^## (\d+(?:\.\d+)*) \((\d{4}-\d\d-\d\d)\)$", re.MULTILINE)


def Entries(text):
    """Gives (version, day, items) for each section, in the file's order; an item is one
    paragraph or one "- " item, its lines joined."""
    headings = list(HEADING.finditer(text))
    for heading, following in zip(headings, headings[1:] + [None]):
        body = text[heading.end():following.start() if following else len(text)]
        body = body.split("\n## ", 1)[0]
        items = []
        for block in re.split(r"\n\s*\n|\n(?=- )", body.strip()):
            block = re.sub(r"^- ", "", block.strip())
            if block:
                items.append(" ".join(block.replace("`", "").split()))
        yield heading.group(1), datetime.date.fromisoformat(heading.group(2)), items


def Debian(entries, maintainer, release):
    for version, day, items in entries:
        yield f"{release['name']} ({version}) unstable; urgency=medium\n\n"
        for item in items:
            yield textwrap.fill(item, 76, initial_indent="  * ", subsequent_indent="    ") + "\n"
        time = datetime.datetime.combine(day, datetime.time(), datetime.timezone.utc)
        yield f"\n -- {maintainer}  {time.strftime('%a, %d %b %Y %H:%M:%S +0000')}\n\n"


def Rpm(entries, maintainer, release):
    for version, day, items in entries:
        yield f"* {day.strftime('%a %b %d %Y')} {maintainer} - {version}-{release['packageRelease']}\n"
        for item in items:
            # rpm expands macros in its changelog too.
            yield textwrap.fill(item.replace("%", "%%"), 76, initial_indent="- ", subsequent_indent="  ") + "\n"
        yield "\n"


def Main(arguments):
    if len(arguments) != 4 or arguments[0] not in ("debian", "rpm"):
        print(__doc__.split("Usage: ")[1], file=sys.stderr)
        return 2
    form, maintainer, source, output = arguments
    release = manifest.Load()
    entries = list(Entries(open(source, encoding="utf-8").read()))
    released = datetime.datetime.fromtimestamp(release["released"], datetime.timezone.utc).date()
    if not entries or entries[0][:2] != (release["version"], released):
        newest = f"{entries[0][0]} ({entries[0][1]})" if entries else "no entry"
        print(f"{source}'s newest entry is {newest}, the release is {release['version']} ({released}): "
              f"write its entry first, or correct release/manifest.json", file=sys.stderr)
        return 1
    text = "".join((Debian if form == "debian" else Rpm)(entries, maintainer, release)).rstrip("\n") + "\n"
    with open(output, "w", encoding="utf-8") as handle:
        handle.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(Main(sys.argv[1:]))
