#!/usr/bin/env python3
"""Checks signing with an organisation's own certificate, end to end: makes a throwaway CA and a
code-signing certificate with openssl, builds both Windows programs with it (the 32-bit one
from a PKCS#12 file, the x86_64 one from a PEM chain and key) into scratch folders, packs their
zips and installer packages, and checks that osslsigncode verifies every exe (as built, in the
zip, in the installer package) and both packages against the CA; that the signed exes still
pass the static checks and the Windows suites (ctest in each scratch build); that one changed
byte fails verification; that neither the key nor its password is found anywhere in the build
or package folders; and that the same key signs the same program to the same bytes.

Usage: check_signing.py"""

import base64
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from check_pe import Problems as ExecutableProblems
from harness import Tally

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = "correct horse battery staple 7f3a"
# preset, how the certificate is given, the exe's machine, the packages' suffix
BUILDS = [("windows-x86", "pkcs12", "i386", "win32"), ("windows-x64", "pem", "amd64", "win64")]


def Run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, **options)


def MakeCertificates(folder):
    """Makes a CA, a code-signing certificate it issued, its key encrypted with PASSWORD, the
    PEM chain and a PKCS#12 file of both; gives the paths by name."""
    paths = {name: os.path.join(folder, name) for name in
             ("ca.pem", "ca.key", "sign.key", "sign.csr", "sign.pem", "chain.pem", "sign.p12", "password",
              "extensions")}
    with open(paths["password"], "w") as handle:
        handle.write(PASSWORD + "\n")
    with open(paths["extensions"], "w") as handle:
        handle.write("keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n")
    password = f"file:{paths['password']}"
    for command in (
            ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", paths["ca.key"], "-out", paths["ca.pem"],
             "-days", "2", "-subj", "/CN=Throwaway Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign"],
            ["req", "-newkey", "rsa:2048", "-keyout", paths["sign.key"], "-passout", password,
             "-out", paths["sign.csr"], "-subj", "/CN=Example Organisation Code Signing"],
            ["x509", "-req", "-in", paths["sign.csr"], "-CA", paths["ca.pem"], "-CAkey", paths["ca.key"],
             "-CAcreateserial", "-out", paths["sign.pem"], "-days", "2", "-extfile", paths["extensions"]]):
        subprocess.run(["openssl", *command], check=True, capture_output=True)
    with open(paths["chain.pem"], "w") as chain:
        chain.write(open(paths["sign.pem"]).read() + open(paths["ca.pem"]).read())
    # openssl reads the first line of a password file for -passin and the next for -passout.
    twice = os.path.join(folder, "password-twice")
    with open(twice, "w") as handle:
        handle.write(PASSWORD + "\n" + PASSWORD + "\n")
    subprocess.run(["openssl", "pkcs12", "-export", "-inkey", paths["sign.key"], "-in", paths["sign.pem"],
                    "-certfile", paths["ca.pem"], "-out", paths["sign.p12"], "-passin", f"file:{twice}",
                    "-passout", f"file:{twice}"], check=True, capture_output=True)
    os.remove(twice)
    return paths


def ReleaseEpoch():
    """Gives the release's time, at which a build signs when it has no time-stamp service."""
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    return re.search(r"set\(TARMIQ_RELEASE_EPOCH (\d+)\)", text).group(1)


def Verify(path, ca):
    """Gives the problem with path's signature, or None when it verifies against ca."""
    result = Run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])
    return None if result.returncode == 0 else (result.stdout + result.stderr).strip().splitlines()[-1:]


def Secrets(paths):
    """Gives the byte strings that must be found nowhere: the password and the key's lines."""
    key_lines = [line.encode() for line in open(paths["sign.key"]).read().splitlines()
                 if line and not line.startswith("-----")]
    unencrypted = subprocess.run(["openssl", "pkey", "-in", paths["sign.key"], "-passin", f"file:{paths['password']}"],
                                 check=True, capture_output=True, text=True).stdout
    der = base64.b64decode("".join(line for line in unencrypted.splitlines() if not line.startswith("-----")))
    return [PASSWORD.encode(), *key_lines[:3], der[-48:]]


def main():
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        keys = os.path.join(scratch, "keys")
        os.mkdir(keys)
        paths = MakeCertificates(keys)
        packages = os.path.join(scratch, "packages")
        signed = {}
        for preset, form, machine, suffix in BUILDS:
            build = os.path.join(scratch, preset)
            settings = [f"-DTARMIQ_SIGN_PASSWORD_FILE={paths['password']}"]
            settings += ([f"-DTARMIQ_SIGN_CERT={paths['sign.p12']}"] if form == "pkcs12" else
                         [f"-DTARMIQ_SIGN_CERT={paths['chain.pem']}", f"-DTARMIQ_SIGN_KEY={paths['sign.key']}"])
            steps = [["cmake", "--preset", preset, "-B", build, *settings], ["cmake", "--build", build]]
            steps += [["cpack", "--config", os.path.join(build, "CPackConfig.cmake"), "-G", generator, "-B", packages]
                      for generator in ("ZIP", "External")]
            for step in steps:
                result = Run(step, cwd=ROOT)
                if result.returncode != 0:
                    print(result.stdout[-3000:], result.stderr[-3000:])
                    tally.Check(f"{preset}: {' '.join(step[:2])}", ["failed"])
                    return tally.Finish()
            exe = os.path.join(build, "src", "TARMIQ.EXE")
            signed[preset] = exe
            msi = glob.glob(os.path.join(packages, f"*-{suffix}.msi"))[0]
            unpacked = os.path.join(scratch, f"unpacked-{suffix}")
            with zipfile.ZipFile(glob.glob(os.path.join(packages, f"*-{suffix}.zip"))[0]) as archive:
                archive.extractall(os.path.join(unpacked, "zip"))
            subprocess.run(["msiextract", "-C", os.path.join(unpacked, "msi"), msi], check=True, capture_output=True)
            targets = {"the exe as built": exe, "the installer package": msi}
            for where in ("zip", "msi"):
                (targets[f"the exe in the {where}"],) = glob.glob(os.path.join(unpacked, where, "**", "TARMIQ.EXE"),
                                                                  recursive=True)
            for name, path in targets.items():
                problem = Verify(path, paths["ca.pem"])
                tally.Check(f"{preset}: {name} verifies against the CA", [f"{problem}"] if problem else [])
            tally.Check(f"{preset}: the signed exe passes the static checks", ExecutableProblems(exe, machine))
            # The build's own tests (static checks and the Windows suite) on the signed program.
            ctest = Run(["ctest", "--test-dir", build, "--output-on-failure"], timeout=1500)
            skipped_loudly = "SKIPPED:" in ctest.stdout
            tally.Check(f"{preset}: its tests pass on the signed program{' (32-bit run SKIPPED)' if skipped_loudly else ''}",
                        [] if ctest.returncode == 0 else [ctest.stdout[-2000:]])
            changed = os.path.join(scratch, f"changed-{suffix}.exe")
            content = bytearray(open(exe, "rb").read())
            content[0x400 + 64] ^= 0xFF  # a byte of code
            open(changed, "wb").write(content)
            tally.Check(f"{preset}: one changed byte fails verification",
                        [] if Verify(changed, paths["ca.pem"]) else ["it still verified"])

        # Signing is repeatable: the program with its signature taken off, signed again with the
        # same key and no time-stamp service, is the same bytes.
        for preset, form, _, _ in BUILDS:
            again = os.path.join(scratch, "again.exe")
            subprocess.run(["osslsigncode", "remove-signature", "-in", signed[preset], "-out", again],
                           check=True, capture_output=True)
            certificate = (["--certificate", paths["sign.p12"]] if form == "pkcs12" else
                           ["--certificate", paths["chain.pem"], "--key", paths["sign.key"]])
            subprocess.run(["sh", os.path.join(ROOT, "tools", "sign.sh"), *certificate,
                            "--password-file", paths["password"], "--epoch", ReleaseEpoch(), again], check=True)
            tally.Check(f"{preset}: the same key signs the same program to the same bytes",
                        [] if open(again, "rb").read() == open(signed[preset], "rb").read()
                        else ["the bytes differ"])
            os.remove(again)

        # Neither the key nor its password is left anywhere the build writes.
        found = []
        for folder in [os.path.join(scratch, preset) for preset, *_ in BUILDS] + [packages]:
            for directory, _, names in os.walk(folder):
                for name in names:
                    path = os.path.join(directory, name)
                    if os.path.islink(path) or not os.path.isfile(path):
                        continue
                    data = open(path, "rb").read()
                    found += [f"{os.path.relpath(path, scratch)}" for secret in Secrets(paths) if secret in data]
        tally.Check("neither key nor password is in the build or package folders", sorted(set(found)))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
