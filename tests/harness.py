"""What the end-to-end suites share: the usage screen, typed from the program's
documentation, and the rule for skipping."""

import os
import re
import sys

USAGE_LINES = [
    " ",
    "TARMIQ.EXE : Tarmiq Query utility" + " " * 13 + ": by Kelvaric",
    " ",
    "Usage: TARMIQ [SUBNET] [SUBNET MASK]",
    " ",
    "TARMIQ.EXE compares the SUBNET value input to the local IP address",
    "and returns an ERRORLEVEL indicating whether the IP Address is ",
    "on that subnet. Additionally, the SUBNET MASK parameter may be",
    "used, this parameter causes the program to echo the IP Address",
    "using the subnet mask value",
    " ",
    "SUBNET = the target subnet for which to test.",
    "SUBNET MASK = optional parameter, the mask to  use when echoing ",
    "the IP Address, the mask must be: 255.0.0.0, 255.255.0.0, 255.255.255.0",
    "or 255.255.255.255.",
    " ",
    "ERRORLEVEL 0 indicates the subnet matches",
    "ERRORLEVEL 1 indicates the subnet does not match",
    " ",
    "Example 1: Assume the target machine has an IP Address of 172.1.1.100",
    'Issuing the following command "TARMIQ 172.1.1.255 255.255.255.0',
    "Would return an ERRORLEVEL 0 indicating a match, additionally the ",
    'program would echo the value "172.1.1.0" to the screen',
    " ",
    "Example 2: Assume the target machine has an IP Address of 172.1.1.100",
    'Issuing the following command "TARMIQ 172.4.3.255 255.255.0.0',
    "Would return an ERRORLEVEL 1 indicating that it did not match, additionally",
    'program would echo the value "172.1.0.0" to the screen',
]
USAGE = "".join(line + "\r\n" for line in USAGE_LINES).encode()


def ReportPattern(module, kind, message):
    """Gives the pattern of a whole failure report: its two lines, at any code position but
    00000000, which would be no position at all."""
    return re.compile(re.escape(f"Exception {kind} in module {module} at ").encode()
                      + rb"(?!00000000)[0-9A-F]{8}\.\n" + re.escape(message.encode()) + rb"\r\n")


def Skip(reason):
    """Ends a suite that cannot run here: exit 77 (a skip), or a failure under CI=true."""
    print(f"skipped: {reason}")
    if os.environ.get("CI") == "true":
        print("a skip is a failure under CI=true")
        sys.exit(1)
    sys.exit(77)


def SkipLoudly(reason):
    """Ends a suite in a loud SKIPPED line, a skip (exit 77) even under CI=true: only for the
    32-bit Windows run, which some machines cannot give (no 32-bit code, no binfmt_misc)."""
    print("*" * 78)
    print(f"SKIPPED: {reason}")
    print("*" * 78)
    sys.exit(77)


class Tally:
    """Counts checks, printing "ok - NAME" or "not ok - NAME: PROBLEMS" for each, and a closing
    "N passed, N failed" line."""

    def __init__(self):
        self.passed = self.failed = 0

    def Check(self, name, problems):
        problems = list(problems)
        if problems:
            self.failed += 1
            print(f"not ok - {name}: " + "; ".join(problems))
        else:
            self.passed += 1
            print(f"ok - {name}")

    def Finish(self):
        """Prints the closing line; gives the exit status, 1 when anything failed."""
        print(f"{self.passed} passed, {self.failed} failed")
        return 1 if self.failed else 0
