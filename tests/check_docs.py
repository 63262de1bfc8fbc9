#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks that the documents say what the code does, figure by figure: the output failures'
numbers (harness.OUTPUT_FAILURES, which the end-to-end suite holds the program to) in the
README and the manual page; the lookup's deadline, wherever a document names it, against the
program's constant; the README's length and that the Windows Installer and apt lines come
early; the samples in docs/samples.md, each the very text of its file under docs/examples,
each promising the same statuses; the synopsis of the README and of the manual page; the
product codes against release/make_msi.py; every release file a document names against the
release's manifest; and the performance document's ratios against its own table and its
budgets against bench/run.py's.

With --release, also the programs' sizes against the release in FOLDER.

Usage: check_docs.py [--release FOLDER] SOURCE_DIRECTORY"""

import glob
import importlib.util
import io
import os
import re
import subprocess
import sys
import tarfile
import zipfile

from harness import OUTPUT_FAILURES, RELEASE, DeadlineSeconds, ReadmeUninstall, Tally, manifest

README_LINES = 250
EARLY_LINES = 80


def Read(source, *path):
    with open(os.path.join(source, *path)) as handle:
        return handle.read()


def Number(text):
    return float(text.replace(",", ""))


def FailureProblems(readme, manual):
    exit_section = readme[readme.find("## Exit status"):]
    for failure in OUTPUT_FAILURES.values():
        if f"{failure.number}: {failure.readme}" not in " ".join(exit_section.split()):
            yield f"the README lacks '{failure.number}: {failure.readme}'"
        if f"{failure.number}: {failure.manual}" not in manual:
            yield f"the manual page lacks '{failure.number}: {failure.manual}'"


def DeadlineProblems(source, documents):
    seconds = DeadlineSeconds()
    for name, text in documents.items():
        for said in re.findall(r"(?:within|after|in) (\d+) seconds", text):
            if int(said) != seconds:
                yield f"{name} gives the deadline as {said} seconds, the program {seconds}"
    if not any(f"{seconds} seconds" in text for text in documents.values()):
        yield "no document names the deadline"


def ReadmeProblems(source, readme):
    lines = readme.splitlines()
    if len(lines) > README_LINES:
        yield f"the README has {len(lines)} lines, more than {README_LINES}"
    early = "\n".join(lines[:EARLY_LINES])
    for needed in ("msiexec /i TARMIQ-", "apt-get install -y tarmiq"):
        if needed not in early:
            yield f"'{needed}' is not within the README's first {EARLY_LINES} lines"
    # Readers who install come first: the commands that build and test come after Install.
    headings = [line for line in lines if line.startswith("## ")]
    if "## Set up" not in headings or "## Install" not in headings \
            or headings.index("## Set up") < headings.index("## Install"):
        yield f"the README's set-up commands do not follow Install: {headings}"


SAMPLE_PROMISE = "Exits 0 on the site, 1 elsewhere, 2 without a subnet, 3 when"


def SamplesProblems(source):
    """docs/samples.md shows each sample as its file is."""
    samples = Read(source, "docs", "samples.md")
    blocks = re.findall(r"^```\w*\n(.*?)^```$", samples, re.MULTILINE | re.DOTALL)
    for path in sorted(glob.glob(os.path.join(source, "docs", "examples", "*"))):
        sample = open(path, newline="").read().replace("\r\n", "\n")
        if sample not in blocks:
            yield f"docs/samples.md does not show {os.path.relpath(path, source)} as it is"
        # Each sample, logon.ps1 too, is held to the one table by reading as well: its promise and
        # the statuses it can end with.
        if SAMPLE_PROMISE not in " ".join(line.lstrip("#REM ") for line in sample.splitlines()[:6]):
            yield f"{os.path.relpath(path, source)} does not promise: {SAMPLE_PROMISE}"
        statuses = set(re.findall(r"(?:\bexit|EXIT /B|SET RESULT=) ?(\d)\b", sample))
        if statuses != set("01234"):
            yield f"{os.path.relpath(path, source)} ends with the statuses {sorted(statuses)}, not 0 to 4"


def SynopsisProblems(readme, manual):
    synopsis = re.search(r"\.SH SYNOPSIS\n\.B tarmiq\n\.RI \[ subnet\n\.RI \[ mask \]\]\n", manual)
    if not synopsis:
        yield "the manual page's synopsis is not tarmiq [subnet [mask]]"
    if "\ntarmiq [SUBNET [MASK]]" not in readme:
        yield "the README's synopsis is not tarmiq [SUBNET [MASK]]"


def UninstallProblems(readme, zip_readme):
    """The zip's README gives the README's uninstall of any version, line for line."""
    block = ReadmeUninstall(readme)
    if block is None:
        yield "the README gives no uninstall through the upgrade code"
    elif "".join(f"    {line}\n" for line in block.splitlines()) not in zip_readme:
        yield "res/README.txt.in does not give the README's uninstall"


# What the README and the zip's README both say, as each must say it (backquotes and line breaks
# aside, the zip's version filled in).
SHARED_FACTS = ["msiexec /i TARMIQ-{version}-win32.msi /qn /norestart", "interface metric, lowest first",
                "VPN client's", "vEthernet", "win64.msi or the zip", "Windows Installer does not run there",
                "upgrade code, which every version shares"]


def AgreementProblems(readme, zip_readme):
    """The zip's README says what the README says of the same things."""
    plain = lambda text: " ".join(text.replace("`", "").replace("@PROJECT_VERSION@", RELEASE["version"]).split())
    for fact in SHARED_FACTS:
        fact = fact.format(version=RELEASE["version"])
        for name, text in (("README.md", readme), ("res/README.txt.in", zip_readme)):
            if fact not in plain(text):
                yield f"{name} does not say {fact!r}"


def ProductCodeProblems(source, documents):
    found = importlib.util.spec_from_file_location("make_msi", os.path.join(source, "release", "make_msi.py"))
    make_msi = importlib.util.module_from_spec(found)
    found.loader.exec_module(make_msi)
    version = RELEASE["version"]
    codes = {make_msi.Code("product", version, architecture) for architecture in make_msi.ARCHITECTURES}
    codes.add(make_msi.UPGRADE_CODE)
    for name, text in documents.items():
        for code in re.findall(r"\{([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\}", text):
            if code not in codes:
                yield f"{name} names the code {{{code}}}, which no package has"


# A file of a release, as a document names it: a package, an installer, a document of the release.
RELEASE_FILE = re.compile(r"\b(?:tarmiq|TARMIQ)[A-Za-z0-9_.-]*?\d+(?:\.\d+)+[A-Za-z0-9_-]*(?:\.[A-Za-z0-9_]+)*?"
                          r"\.(?:deb|rpm|zip|msi|spdx|intoto\.json)\b")


def ReleaseFileProblems(documents):
    """Every file of a release that a document names, version and all, is one the manifest lists."""
    names = {file["name"] for file in RELEASE["files"]}
    for name, text in documents.items():
        for found in sorted(set(RELEASE_FILE.findall(text)) - names):
            yield f"{name} names {found}, which release/manifest.json does not list"


def PerformanceProblems(source):
    text = Read(source, "docs", "performance.md")
    bench = Read(source, "bench", "run.py")
    rows = {name.strip(): Number(count) for name, count in re.findall(r"^\| ([^|]+) \| ([\d,]+) \|", text, re.MULTILINE)}
    measured = {name.strip(): value for name, value in re.findall(r"^\| ([^|]+ instructions) \| ([\d.]+) \|", text,
                                                                  re.MULTILINE)}
    ratios = {"usage": (rows.get("tarmiq (usage)"), rows.get("empty program")),
              "query": (rows.get("tarmiq query with echo"), rows.get("floor: the bare lookup"))}
    for run, (numerator, denominator) in ratios.items():
        if not numerator or not denominator:
            yield f"the table has no {run} row or no row to judge it by"
            continue
        ratio = numerator / denominator
        budget = next((name for name in measured if name.startswith(f"{run} run")), None)
        if budget is None or abs(Number(measured[budget]) - ratio) > 0.0005:
            yield f"the {run} budget's figure is {measured.get(budget)}, the table gives {ratio:.3f}"
        for said in re.findall(rf"the {run}(?: run)? is ([\d.]+) ×", text):
            # Within the rounding of the figure as written.
            if abs(Number(said) - ratio) > 0.5 * 10 ** -len(said.split(".")[1]):
                yield f"the text gives the {run} as {said} ×, the table {ratio:.3f}"
    for budget in measured:
        limit = re.search(r"≤ ([\d.]+) ×", budget).group(1)
        if f'"{budget}"' not in bench or f"{limit} *" not in bench:
            yield f"bench/run.py does not set the budget '{budget}'"


def LinkProblems(source):
    """Every relative link of the Markdown documents (the README, CHANGELOG.md, docs/*.md) names
    a file or folder that is there, from the document's own folder; an anchor must be a heading
    of the file it names."""
    paths = [os.path.join(source, "README.md"), os.path.join(source, "CHANGELOG.md"),
             *sorted(glob.glob(os.path.join(source, "docs", "*.md")))]
    for path in paths:
        text = open(path).read()
        # Code blocks hold no links: brackets there are the shell's and awk's.
        text = re.sub(r"```.*?```", "", text, flags=re.DOTALL)
        for target in re.findall(r"\]\(([^)\s]+)\)", text):
            if re.match(r"[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            named = os.path.normpath(os.path.join(os.path.dirname(path), file)) if file else path
            shown = os.path.relpath(path, source)
            if not os.path.exists(named):
                yield f"{shown} links to {target}, which is not there"
            elif anchor and named.endswith(".md"):
                headings = {re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")
                            for heading in re.findall(r"^#+ (.*)$", open(named).read(), re.MULTILINE)}
                if anchor not in headings:
                    yield f"{shown} links to {target}, whose file has no such heading"


# The rows of docs/performance.md's budget table that give a program's size, by what they name.
SIZE_ROWS = {"stripped POSIX program": ("deb", "linux-amd64", "./usr/bin/tarmiq"),
             "Windows TARMIQ.EXE (x86)": ("zip", "win32", "TARMIQ.EXE"),
             "Windows TARMIQ.EXE (x64)": ("zip", "win64", "TARMIQ.EXE")}


def ReleasedSize(folder, kind, platform, member):
    """Gives the size of a program as the release in folder ships it, or None."""
    (name,) = [file["name"] for file in manifest.Files(RELEASE, kind=kind, platform=platform)]
    path = os.path.join(folder, name)
    if not os.path.isfile(path):
        return None
    if kind == "zip":
        with zipfile.ZipFile(path) as archive:
            sizes = [entry.file_size for entry in archive.infolist() if os.path.basename(entry.filename) == member]
    else:
        listing = subprocess.run(["dpkg-deb", "--fsys-tarfile", path], capture_output=True, check=True).stdout
        with tarfile.open(fileobj=io.BytesIO(listing)) as archive:
            sizes = [entry.size for entry in archive.getmembers() if entry.name == member]
    return sizes[0] if len(sizes) == 1 else None


def SizeProblems(source, folder):
    """The sizes docs/performance.md gives the programs are those of the release's files."""
    text = Read(source, "docs", "performance.md")
    for row, where in SIZE_ROWS.items():
        found = re.search(rf"^\| {re.escape(row)} [^|]*\| ([\d,]+) bytes \|", text, re.MULTILINE)
        size = ReleasedSize(folder, *where)
        if found is None or size is None or int(found.group(1).replace(",", "")) != size:
            yield f"docs/performance.md gives the {row} {found and found.group(1)} bytes, the release's is {size}"


def main():
    arguments = sys.argv[1:]
    release = None
    if arguments[:1] == ["--release"] and len(arguments) == 3:
        release, arguments = arguments[1], arguments[2:]
    if len(arguments) != 1 or not os.path.isdir(arguments[0]):
        sys.exit(__doc__.strip().splitlines()[-1])
    source = arguments[0]
    readme = Read(source, "README.md")
    # The manual page's lines are filled, so its words may break across lines.
    manual_source = Read(source, "docs", "tarmiq.1.in")
    manual = " ".join(manual_source.split())
    documents = {"README.md": readme, "docs/tarmiq.1.in": manual, "res/README.txt.in": Read(source, "res", "README.txt.in"),
                 "CHANGELOG.md": Read(source, "CHANGELOG.md")}
    for path in sorted(glob.glob(os.path.join(source, "docs", "*.md"))):
        documents[os.path.relpath(path, source)] = " ".join(open(path).read().split())
    tally = Tally()
    tally.Check("the README and the manual page name each output failure's number",
                FailureProblems(readme, manual))
    tally.Check("every document gives the lookup's deadline as the program has it", DeadlineProblems(source, documents))
    tally.Check("the README is short and installs early", ReadmeProblems(source, readme))
    tally.Check("docs/samples.md shows each sample as its file is", SamplesProblems(source))
    tally.Check("the README and the manual page give one synopsis", SynopsisProblems(readme, manual_source))
    tally.Check("every product or upgrade code named is a package's", ProductCodeProblems(source, documents))
    tally.Check("every release file a document names is the manifest's", ReleaseFileProblems(documents))
    tally.Check("the zip's README uninstalls any version as the README does",
                UninstallProblems(readme, documents["res/README.txt.in"]))
    tally.Check("the zip's README says what the README says of the same things",
                AgreementProblems(readme, documents["res/README.txt.in"]))
    tally.Check("the performance figures agree with their table and bench/run.py", PerformanceProblems(source))
    tally.Check("every relative link in the documents leads to a file, and its anchor to a heading",
                LinkProblems(source))
    if release:
        tally.Check("the programs' sizes in the documents are the release's", SizeProblems(source, release))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
