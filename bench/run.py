#!/usr/bin/env python3
"""Measures tarmiq beside the floor program and the tools users would pick instead, and prints
a Markdown table: instructions per run (callgrind, deterministic), wall time (hyperfine, median
of interleaved rounds), peak resident memory (GNU time), and the budgets checked against them.

Usage: bench/run.py [--quick]

--quick takes few timing runs: the wall-time budget is reported, not enforced, as so few runs
cannot judge it. Every other budget (instructions, which callgrind counts the same each time,
sizes and memory) is enforced in both modes: the script exits 1 when one does not hold."""

import json
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
QUICK = "--quick" in sys.argv
BUILD = os.path.join(ROOT, "build", "release")
TARMIQ = os.path.join(BUILD, "src", "tarmiq")
WINDOWS_EXES = {"x86": os.path.join(ROOT, "build", "windows-x86", "src", "TARMIQ.EXE"),
                "x64": os.path.join(ROOT, "build", "windows-x64", "src", "TARMIQ.EXE")}
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable


def Run(command, **options):
    return subprocess.run(command, check=True, **options)


def Build(scratch):
    Run(["cmake", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
    Run(["cmake", "--build", "--preset", "release"], cwd=ROOT, stdout=subprocess.DEVNULL)
    floor = os.path.join(scratch, "floor")
    Run(["cc", "-O2", os.path.join(ROOT, "bench", "floor.c"), "-o", floor])
    return floor


def Instructions(command, children=False):
    """Counts the instructions of one run, children included where asked, output discarded."""
    result = subprocess.run(
        ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
         f"--trace-children={'yes' if children else 'no'}", *command],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    counts = [int(n) for n in re.findall(r"Collected : (\d+)", result.stderr)]
    if not counts:
        raise RuntimeError(f"callgrind counted nothing for {command}: {result.stderr[-500:]}")
    return sum(counts)


def WallMedians(commands, scratch):
    """Median seconds per run of each command, from rounds that alternate their order."""
    rounds, runs = (2, 5) if QUICK else (10, 40)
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


def PeakMemory(command):
    """Median peak resident set size of 31 runs, in KiB: single runs vary by a few pages with
    where the loader places the libraries."""
    sizes = []
    for _ in range(31):
        result = subprocess.run(["/usr/bin/time", "-f", "%M", *command],
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        sizes.append(int(result.stderr.strip().splitlines()[-1]))
    return statistics.median(sizes)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        floor = Build(scratch)
        address = subprocess.run([TARMIQ, "0", "255.255.255.255"], capture_output=True,
                                 text=True).stdout.strip()
        network = ".".join(address.split(".")[:3])
        subnet, cidr = network + ".255", network + ".0/24"
        arg64 = "1." * (64 * 1024 // 2)
        arg128 = "1." * (128 * 1024 // 2 - 1)  # one argument may hold 128 KiB with its NUL

        rows = {
            "tarmiq (usage)": [TARMIQ],
            "tarmiq query with echo": [TARMIQ, subnet, "255.255.255.0"],
            "tarmiq, 1-byte argument": [TARMIQ, "1"],
            "tarmiq, 64 KiB argument": [TARMIQ, arg64],
            "tarmiq, 128 KiB argument": [TARMIQ, arg128],
            "/bin/true": ["/bin/true"],
            "floor (bench/floor.c)": [floor, network + "."],
            f"hostname -i | grepcidr {cidr}": ["sh", "-c", f"hostname -i | grepcidr {cidr} >/dev/null"],
            "getent ahostsv4 $(hostname)": ["sh", "-c", "getent ahostsv4 $(hostname) >/dev/null"],
            "python3 ipaddress one-liner": [
                PYTHON, "-c",
                "import ipaddress,socket,sys;"
                "sys.exit(ipaddress.ip_address(socket.gethostbyname(socket.gethostname()))"
                f" not in ipaddress.ip_network('{cidr}'))"],
        }
        instructions = {name: Instructions(command, children=command[0] == "sh")
                        for name, command in rows.items()}
        timed = {name: " ".join(f"'{part}'" for part in command)
                 for name, command in rows.items() if "KiB" not in name}
        wall = WallMedians(timed, scratch)
        memory = {name: PeakMemory(rows[name])
                  for name in ("tarmiq query with echo", "floor (bench/floor.c)")}

    usage, query = instructions["tarmiq (usage)"], instructions["tarmiq query with echo"]
    true, floor_count = instructions["/bin/true"], instructions["floor (bench/floor.c)"]
    one, k64, k128 = (instructions["tarmiq, 1-byte argument"], instructions["tarmiq, 64 KiB argument"],
                      instructions["tarmiq, 128 KiB argument"])
    per_byte = (k128 - one) / (len(arg128) - 1)
    growth = (k128 - one) / (k64 - one)
    wall_ratio = wall["tarmiq query with echo"] / wall["floor (bench/floor.c)"]
    memory_extra = memory["tarmiq query with echo"] - memory["floor (bench/floor.c)"]
    exe_sizes = {name: os.path.getsize(path) if os.path.exists(path) else None
                 for name, path in WINDOWS_EXES.items()}
    with tempfile.TemporaryDirectory() as scratch:
        stripped = os.path.join(scratch, "tarmiq")
        Run(["strip", "-o", stripped, TARMIQ])
        stripped_size = os.path.getsize(stripped)

    print(f"Machine: {platform.machine()}, {os.cpu_count()} cores, {platform.release()}; "
          f"local address {address}, subnet {subnet}.\n")
    print("| Run | Instructions | × /bin/true | Wall, median (ms) |")
    print("|---|---:|---:|---:|")
    for name in rows:
        milliseconds = f"{wall[name] * 1000:.2f}" if name in wall else ""
        print(f"| {name.replace('|', '&#124;')} | {instructions[name]:,} | {instructions[name] / true:.2f} | {milliseconds} |")
    print()
    budgets = [
        ("usage run ≤ 1.02 × /bin/true instructions", f"{usage / true:.3f}", usage <= 1.02 * true),
        ("query run ≤ 1.02 × floor instructions", f"{query / floor_count:.3f}", query <= 1.02 * floor_count),
        ("query run ≤ 1.05 × floor wall time" + (" (reported only with --quick)" if QUICK else ""),
         f"{wall_ratio:.3f}", wall_ratio <= 1.05 or QUICK),
        ("128 KiB argument ≤ 40 instructions per byte more", f"{per_byte:.1f}", per_byte <= 40),
        ("64 → 128 KiB at most doubles the extra cost", f"{growth:.2f}", growth <= 2.0),
        ("peak memory ≤ floor + 64 KiB", f"+{memory_extra} KiB "
         f"({memory['tarmiq query with echo']} vs {memory['floor (bench/floor.c)']})", memory_extra <= 64),
        ("stripped POSIX program ≤ 32 KiB", f"{stripped_size:,} bytes", stripped_size <= 32 * 1024),
    ]
    for name, size in exe_sizes.items():
        budgets.append((f"Windows TARMIQ.EXE ({name}) ≤ 40 KiB", f"{size:,} bytes" if size else "not built",
                        size is None or size <= 40 * 1024))
    print("| Budget | Measured | Holds |")
    print("|---|---|---|")
    for name, measured, holds in budgets:
        print(f"| {name} | {measured} | {'yes' if holds else 'NO'} |")
    return 0 if all(holds for *_, holds in budgets) else 1


if __name__ == "__main__":
    sys.exit(main())
