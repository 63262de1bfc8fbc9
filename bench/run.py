#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Measures tarmiq beside the floor program and the tools users would pick instead, and prints
a Markdown table: instructions per run (callgrind, deterministic), wall time (hyperfine, median
of interleaved rounds), peak resident memory (GNU time), and the budgets checked against them.

Usage: bench/run.py [--quick] [--charts [FOLDER]]

The program measured is the bench preset's (build/bench), built as it is released (against
Debian 11's C library), with the two it is measured against, built like it: the bare lookup
(bench/floor.cpp) and an empty program (bench/empty.cpp). The
Windows programs whose sizes are judged are those of the windows-x86 and windows-x64 presets.
All are built here, incrementally; a build that fails ends the run.

--quick takes few timing runs: wall time is then printed as a figure and not judged, as so few
runs cannot judge it. Every other budget (instructions, which callgrind counts the same each
time, sizes and memory) is judged in both modes, and a figure that is missing fails its budget:
the script exits 1 when one does not hold.

--charts draws, from the same run, two SVG charts into FOLDER (docs/ by default) with
matplotlib (Debian's python3-matplotlib): instructions per run beside the other tools, and
instructions against the argument's size. They carry no date and a fixed hash salt, and show
counts rounded to three figures, so the same machine draws the same bytes."""

import argparse
import json
import os
import platform
import re
import statistics
import subprocess
import sys
import tempfile
import typing

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Argument sizes for the growth chart, in bytes: a dozen from 1 byte to 128 KiB.
CHART_SIZES = [1, 16, 64, 256, 1024, 4096, 8192, 16384, 32768, 65536, 98304, 131070]
BUILD = os.path.join(ROOT, "build", "bench")
TARMIQ = os.path.join(BUILD, "src", "tarmiq")
FLOOR = os.path.join(BUILD, "bench", "tarmiq_floor")
EMPTY = os.path.join(BUILD, "bench", "tarmiq_empty")
WINDOWS_PRESETS = {"x86": "windows-x86", "x64": "windows-x64"}
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
# Instructions a run may spend per byte of its argument, at most: a 128 KiB argument of one-byte
# components ("1.1.1..."), the costliest shape, pays for splitting, reading each component's
# value and copying it into the prefix.
PER_BYTE = 64
USAGE, QUERY, FLOOR_ROW, EMPTY_ROW = ("tarmiq (usage)", "tarmiq query with echo",
                                      "floor: the bare lookup", "empty program")


class Budget(typing.NamedTuple):
    name: str
    measured: str
    holds: bool


def ParseOptions(arguments):
    parser = argparse.ArgumentParser(description="Measures tarmiq and checks its budgets.")
    parser.add_argument("--quick", action="store_true",
                        help="few timing runs; wall time is reported as a figure, not judged")
    parser.add_argument("--charts", nargs="?", const=os.path.join(ROOT, "docs"), metavar="FOLDER",
                        help="draw the SVG charts into FOLDER (docs/ when none is given)")
    return parser.parse_args(arguments)


def Run(command, **options):
    return subprocess.run(command, check=True, **options)


def Build():
    """Builds the program and the two it is measured against (bench preset), and the program
    of each Windows preset; a build that fails ends the run."""
    Run(["cmake", "--preset", "bench"], cwd=ROOT, stdout=subprocess.DEVNULL)
    Run(["cmake", "--build", "--preset", "bench", "--target", "tarmiq", "tarmiq_floor", "tarmiq_empty"],
        cwd=ROOT, stdout=subprocess.DEVNULL)
    for preset in WINDOWS_PRESETS.values():
        if not os.path.exists(os.path.join(ROOT, "build", preset, "CMakeCache.txt")):
            Run(["cmake", "--preset", preset], cwd=ROOT, stdout=subprocess.DEVNULL)
        Run(["cmake", "--build", "--preset", preset, "--target", "tarmiq"], cwd=ROOT,
            stdout=subprocess.DEVNULL)


def Instructions(command, children=False):
    """Counts the instructions of one run, children included where asked, output discarded.
    Python's string hashing is seeded alike in every run, so its count repeats too."""
    # callgrind's profiles go to a scratch folder of this run's, never to a path of the machine's.
    with tempfile.TemporaryDirectory() as profiles:
        result = subprocess.run(
            ["valgrind", "--tool=callgrind", f"--callgrind-out-file={profiles}/callgrind.%p",
             f"--trace-children={'yes' if children else 'no'}", *command],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
            env=dict(os.environ, PYTHONHASHSEED="0"))
    counts = [int(n) for n in re.findall(r"Collected : (\d+)", result.stderr)]
    if not counts:
        raise RuntimeError(f"callgrind counted nothing for {command}: {result.stderr[-500:]}")
    return sum(counts)


def WallMedians(commands, scratch, quick):
    """Median seconds per run of each command, from rounds that alternate their order."""
    rounds, runs = (2, 5) if quick else (10, 40)
    times = {name: [] for name in commands}
    names = list(commands)
    for round_number in range(rounds):
        order = names if round_number % 2 == 0 else names[::-1]
        export = os.path.join(scratch, "hyperfine.json")
        Run(["hyperfine", "-N", "--style", "none", "--warmup", "3", "--runs", str(runs),
             "-i", "--export-json", export, *[commands[name] for name in order]],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(export) as handle:
            for name, result in zip(order, json.load(handle)["results"]):
                times[name] += result["times"]
    return {name: statistics.median(values) for name, values in times.items()}


def PeakMemories(commands):
    """Peak resident set size of each command, in KiB, from runs of the commands taken in turn.
    With the address space laid out alike every run (setarch -R), every run of a program but a
    rare one peaks the same, and the median of 11 is taken. Where setarch -R is refused, runs
    are laid out at random: a run's peak then varies by a hundred KiB or more with where the
    loader places the libraries, and the least of 31 runs is taken, which still drifts by tens
    of KiB between batches."""
    alike = subprocess.run(["setarch", "-R", "true"], capture_output=True).returncode == 0
    if not alike:
        print("note: setarch -R is refused here; peak memory is measured laid out at random")
    sizes = {name: [] for name in commands}
    for _ in range(11 if alike else 31):
        for name, command in commands.items():
            result = subprocess.run([*(["setarch", "-R"] if alike else []), "/usr/bin/time", "-f", "%M",
                                     *command], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
            sizes[name].append(int(result.stderr.strip().splitlines()[-1]))
    least_or_median = statistics.median if alike else min
    return {name: int(least_or_median(values)) for name, values in sizes.items()}


def Rounded(count):
    """Rounds to three significant figures: what a chart can show, and steady from run to run."""
    return float(f"{count:.3g}")


def DrawRuns(pyplot, folder, instructions):
    """Draws runs.svg: instructions per run, on a log scale, told apart by hatching."""
    shown = [USAGE, EMPTY_ROW, "/bin/true", QUERY, FLOOR_ROW,
             next(name for name in instructions if name.startswith("hostname -i")),
             "getent ahostsv4 $(hostname)", "python3 ipaddress one-liner"]
    labels = ["tarmiq usage", "empty program", "/bin/true", "tarmiq query", "floor",
              "hostname -i | grepcidr", "getent ahostsv4", "Python ipaddress"]
    # tarmiq hatched dark, the floors light, the tools used instead white.
    hatches = ["////", "", "", "////", "", "", "", ""]
    figure, axes = pyplot.subplots(figsize=(7, 3.8))
    values = [Rounded(instructions[name]) for name in shown]
    bars = axes.barh(labels, values, color=["0.35", "0.85", "0.85", "0.35", "0.85", "1", "1", "1"],
                     edgecolor="black", linewidth=0.6)
    for bar, hatch, value in zip(bars, hatches, values):
        bar.set_hatch(hatch)
        axes.text(value * 1.08, bar.get_y() + bar.get_height() / 2, f"{value:,.0f}",
                  va="center", fontsize=8)
    axes.set_xscale("log")
    axes.set_xlim(5e4, 1e9)
    axes.invert_yaxis()
    axes.set_xlabel("instructions per run (callgrind, log scale)")
    axes.set_title("One run, beside the floors built like it and the tools used instead")
    figure.tight_layout()
    figure.savefig(os.path.join(folder, "runs.svg"), metadata={"Date": None})
    pyplot.close(figure)


def DrawGrowth(pyplot, folder, by_size):
    """Draws growth.svg: instructions against the argument's size, with the budget's line."""
    figure, axes = pyplot.subplots(figsize=(7, 3.6))
    sizes = sorted(by_size)
    one = by_size[sizes[0]]
    axes.plot([size / 1024 for size in sizes], [Rounded(by_size[size]) / 1e6 for size in sizes],
              color="black", marker="o", markersize=4, label="tarmiq, one argument of that size")
    axes.plot([size / 1024 for size in sizes], [Rounded(one + PER_BYTE * (size - 1)) / 1e6 for size in sizes],
              color="black", linestyle="--", linewidth=1,
              label=f"budget: the 1-byte run + {PER_BYTE} instructions per byte")
    axes.set_xlabel("argument size (KiB)")
    axes.set_ylabel("million instructions per run")
    axes.set_title("Cost against the argument's size")
    axes.grid(True, linewidth=0.3, color="0.7")
    axes.legend(loc="upper left", frameon=False)
    figure.tight_layout()
    figure.savefig(os.path.join(folder, "growth.svg"), metadata={"Date": None})
    pyplot.close(figure)


def DrawCharts(folder, instructions, by_size):
    """Draws runs.svg and growth.svg into folder with matplotlib; they read without colour."""
    import matplotlib
    matplotlib.use("svg")
    import matplotlib.pyplot as pyplot
    matplotlib.rcParams.update({"svg.hashsalt": "tarmiq", "svg.fonttype": "none",
                                "font.size": 9, "hatch.linewidth": 0.6})
    os.makedirs(folder, exist_ok=True)
    DrawRuns(pyplot, folder, instructions)
    DrawGrowth(pyplot, folder, by_size)


def Rows(tarmiq_address):
    """The runs measured, by name: tarmiq's, its floors' and the tools used instead."""
    network = ".".join(tarmiq_address.split(".")[:3])
    cidr = network + ".0/24"
    return {
        USAGE: [TARMIQ],
        QUERY: [TARMIQ, network + ".255", "255.255.255.0"],
        "tarmiq, 1-byte argument": [TARMIQ, "1"],
        "tarmiq, 64 KiB argument": [TARMIQ, "1." * (64 * 1024 // 2)],
        # One argument may hold 128 KiB with its NUL.
        "tarmiq, 128 KiB argument": [TARMIQ, "1." * (128 * 1024 // 2 - 1)],
        EMPTY_ROW: [EMPTY],
        FLOOR_ROW: [FLOOR, network + "."],
        "/bin/true": ["/bin/true"],
        f"hostname -i | grepcidr {cidr}": ["sh", "-c", f"hostname -i | grepcidr {cidr} >/dev/null"],
        "getent ahostsv4 $(hostname)": ["sh", "-c", "getent ahostsv4 $(hostname) >/dev/null"],
        "python3 ipaddress one-liner": [
            PYTHON, "-c",
            "import ipaddress,socket,sys;"
            "sys.exit(ipaddress.ip_address(socket.gethostbyname(socket.gethostname()))"
            f" not in ipaddress.ip_network('{cidr}'))"],
    }


def Measure(rows, quick, charts):
    """Gives instructions per row, instructions per argument size (for the chart), wall medians
    of the short runs and the peak memories of the query and its floor."""
    instructions = {name: Instructions(command, children=command[0] == "sh")
                    for name, command in rows.items()}
    by_size = {size: Instructions([TARMIQ, ("1." * size)[:size]]) for size in CHART_SIZES} \
        if charts else {}
    timed = {name: " ".join(f"'{part}'" for part in command)
             for name, command in rows.items() if "KiB" not in name}
    with tempfile.TemporaryDirectory() as scratch:
        wall = WallMedians(timed, scratch, quick)
    memory = PeakMemories({name: rows[name] for name in (QUERY, FLOOR_ROW)})
    return instructions, by_size, wall, memory


def StrippedSize(program):
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "stripped")
        Run(["strip", "-o", stripped, program])
        return os.path.getsize(stripped)


def Budgets(rows, instructions, memory):
    """Every budget, judged from what was measured: a figure that is missing fails its budget."""
    count = instructions.get
    usage, empty, query, floor = count(USAGE), count(EMPTY_ROW), count(QUERY), count(FLOOR_ROW)
    one, k64, k128 = (count("tarmiq, 1-byte argument"), count("tarmiq, 64 KiB argument"),
                      count("tarmiq, 128 KiB argument"))
    per_byte = (k128 - one) / (len(rows["tarmiq, 128 KiB argument"][1]) - 1)
    growth = (k128 - one) / (k64 - one)
    memory_extra = memory[QUERY] - memory[FLOOR_ROW]
    stripped = StrippedSize(TARMIQ)
    budgets = [
        Budget("usage run ≤ 1.20 × empty program instructions", f"{usage / empty:.3f}", usage <= 1.20 * empty),
        Budget("query run ≤ 1.12 × floor instructions", f"{query / floor:.3f}", query <= 1.12 * floor),
        Budget(f"128 KiB argument ≤ {PER_BYTE} instructions per byte more", f"{per_byte:.1f}",
               per_byte <= PER_BYTE),
        Budget("64 → 128 KiB at most doubles the extra cost", f"{growth:.2f}", growth <= 2.0),
        Budget("peak memory ≤ floor + 64 KiB",
               f"+{memory_extra} KiB ({memory[QUERY]} vs {memory[FLOOR_ROW]})", memory_extra <= 64),
        Budget("stripped POSIX program ≤ 36 KiB", f"{stripped:,} bytes", stripped <= 36 * 1024),
    ]
    for name, preset in WINDOWS_PRESETS.items():
        exe = os.path.join(ROOT, "build", preset, "src", "TARMIQ.EXE")
        size = os.path.getsize(exe) if os.path.exists(exe) else None
        budgets.append(Budget(f"Windows TARMIQ.EXE ({name}) ≤ 40 KiB",
                              f"{size:,} bytes" if size else f"missing: {exe}",
                              size is not None and size <= 40 * 1024))
    return budgets


def PrintTables(address, rows, instructions, wall, budgets):
    true = instructions["/bin/true"]
    print(f"Machine: {platform.machine()}, {os.cpu_count()} cores, {platform.release()}; "
          f"local address {address}.\n")
    print("| Run | Instructions | × /bin/true | Wall, median (ms) |")
    print("|---|---:|---:|---:|")
    for name in rows:
        milliseconds = f"{wall[name] * 1000:.2f}" if name in wall else ""
        print(f"| {name.replace('|', '&#124;')} | {instructions[name]:,} | {instructions[name] / true:.2f} "
              f"| {milliseconds} |")
    print("\n| Budget | Measured | Holds |")
    print("|---|---|---|")
    for budget in budgets:
        print(f"| {budget.name} | {budget.measured} | {'yes' if budget.holds else 'NO'} |")


def main(arguments):
    options = ParseOptions(arguments)
    Build()
    address = subprocess.run([TARMIQ, "0", "255.255.255.255"], capture_output=True,
                             text=True).stdout.strip()
    rows = Rows(address)
    instructions, by_size, wall, memory = Measure(rows, options.quick, options.charts)
    budgets = Budgets(rows, instructions, memory)
    wall_ratio = wall[QUERY] / wall[FLOOR_ROW]
    wall_budget = Budget("query run ≤ 1.08 × floor wall time", f"{wall_ratio:.3f}", wall_ratio <= 1.08)
    if not options.quick:
        budgets.append(wall_budget)
    PrintTables(address, rows, instructions, wall, budgets)
    if options.quick:
        # A few runs cannot judge wall time: it is a figure here, not a budget.
        print(f"\nQuery wall time, {wall_ratio:.3f} × the floor's, from a few runs: not judged with --quick.")
    if options.charts:
        DrawCharts(options.charts, instructions, by_size)
    return 0 if all(budget.holds for budget in budgets) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
