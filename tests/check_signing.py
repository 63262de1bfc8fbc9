#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks signing with an organisation's own certificate, end to end: makes a throwaway CA and a
code-signing certificate with openssl, builds both Windows programs with it (the 32-bit one
from a PKCS#12 file, the x86_64 one from a PEM chain and key) into scratch folders, without
their tests, packs their zips and installer packages, and checks that osslsigncode verifies
every exe (as built, in the zip, in the installer package) and both packages against the CA;
that the signed exes pass the static checks and run under Wine (the usage screen, one smoke
run each: the whole Windows suite runs on the same program unsigned); that one changed byte
fails verification; that neither the key nor its password is found anywhere in the build or
package folders; that the same key signs the same program to the same bytes; and that a signed
installer package has another package code than the unsigned one of the same files.

Usage: check_signing.py"""

import base64
import dataclasses
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

from check_pe import Problems as ExecutableProblems
from harness import SOURCE, USAGE, CheckWine, FilesHolding, ReleaseEpoch, StartWine, Tally

PASSWORD = "correct horse battery staple 7f3a"


@dataclasses.dataclass(frozen=True)
class SignedBuild:
    """A Windows preset built signed: how its certificate is given (a PKCS#12 file, or a PEM
    chain and key), its exe's machine and its packages' suffix."""
    preset: str
    form: str
    machine: str
    suffix: str


BUILDS = [SignedBuild("windows-x86", "pkcs12", "i386", "win32"), SignedBuild("windows-x64", "pem", "amd64", "win64")]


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


def CertificateSettings(build, paths):
    """Gives build's certificate as the cache settings that sign a build."""
    if build.form == "pkcs12":
        return [f"-DTARMIQ_SIGN_CERT={paths['sign.p12']}"]
    return [f"-DTARMIQ_SIGN_CERT={paths['chain.pem']}", f"-DTARMIQ_SIGN_KEY={paths['sign.key']}"]


def CertificateOptions(build, paths):
    """Gives build's certificate as tools/sign.sh's options."""
    if build.form == "pkcs12":
        return ["--certificate", paths["sign.p12"]]
    return ["--certificate", paths["chain.pem"], "--key", paths["sign.key"]]


def BuildSigned(build, paths, scratch, packages):
    """Builds build's program signed, without its tests, and packs its zip and installer
    package into packages; gives the exe's path, or None after printing what failed."""
    folder = os.path.join(scratch, build.preset)
    settings = ["-DTARMIQ_TESTS=OFF", f"-DTARMIQ_SIGN_PASSWORD_FILE={paths['password']}",
                *CertificateSettings(build, paths)]
    steps = [["cmake", "--preset", build.preset, "-B", folder, *settings], ["cmake", "--build", folder]]
    steps += [["cpack", "--config", os.path.join(folder, "CPackConfig.cmake"), "-G", generator, "-B", packages]
              for generator in ("ZIP", "External")]
    for step in steps:
        result = Run(step, cwd=SOURCE)
        if result.returncode != 0:
            print(" ".join(step), result.stdout[-3000:], result.stderr[-3000:], sep="\n")
            return None
    return os.path.join(folder, "src", "TARMIQ.EXE")


def Verify(path, ca):
    """Gives the problems with path's signature: none when it verifies against ca."""
    result = Run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])
    return [] if result.returncode == 0 else (result.stdout + result.stderr).strip().splitlines()[-1:]


def SignedFiles(build, exe, scratch, packages):
    """Gives every signed file of build by what it is: the exe as built, the installer package,
    and the exe unpacked from the zip and from the installer package."""
    msi = glob.glob(os.path.join(packages, f"*-{build.suffix}.msi"))[0]
    unpacked = os.path.join(scratch, f"unpacked-{build.suffix}")
    with zipfile.ZipFile(glob.glob(os.path.join(packages, f"*-{build.suffix}.zip"))[0]) as archive:
        archive.extractall(os.path.join(unpacked, "zip"))
    subprocess.run(["msiextract", "-C", os.path.join(unpacked, "msi"), msi], check=True, capture_output=True)
    files = {"the exe as built": exe, "the installer package": msi}
    for where in ("zip", "msi"):
        (files[f"the exe in the {where}"],) = glob.glob(os.path.join(unpacked, where, "**", "TARMIQ.EXE"),
                                                         recursive=True)
    return files


def SmokeProblems(exe, wine):
    """Runs the signed program under Wine: the usage screen, whole, and status 255."""
    program, environment = wine
    result = subprocess.run([program, exe], env=environment, capture_output=True, timeout=300)
    return [] if (result.returncode, result.stdout) == (255, USAGE) else \
        [f"status {result.returncode}, {result.stdout[:60]!r} {result.stderr[-200:]!r}"]


def CheckBuild(tally, build, exe, paths, scratch, packages, wine):
    for name, path in SignedFiles(build, exe, scratch, packages).items():
        tally.Check(f"{build.preset}: {name} verifies against the CA", Verify(path, paths["ca.pem"]))
    tally.Check(f"{build.preset}: the signed exe passes the static checks", ExecutableProblems(exe, build.machine))
    tally.Check(f"{build.preset}: the signed exe runs under Wine", SmokeProblems(exe, wine))
    changed = os.path.join(scratch, f"changed-{build.suffix}.exe")
    content = bytearray(open(exe, "rb").read())
    content[0x400 + 64] ^= 0xFF  # a byte of code
    open(changed, "wb").write(content)
    tally.Check(f"{build.preset}: one changed byte fails verification",
                [] if Verify(changed, paths["ca.pem"]) else ["it still verified"])


def PackageCode(msi):
    summary = subprocess.run(["msiinfo", "suminfo", msi], check=True, capture_output=True, text=True).stdout
    return re.search(r"Revision number \(UUID\): (\S+)", summary).group(1)


def CheckPackageCodes(tally, build, scratch, packages):
    """The signed package is another package than the unsigned one made of the same files with
    the program's signature taken off, whose code two makings of it share."""
    signed = glob.glob(os.path.join(packages, f"*-{build.suffix}.msi"))[0]
    files = os.path.join(scratch, f"unsigned-{build.suffix}")
    subprocess.run(["msiextract", "-C", files, signed], check=True, capture_output=True)
    for path in glob.glob(os.path.join(files, "**", "*.*"), recursive=True):
        shutil.move(path, files)
    exe = os.path.join(files, "TARMIQ.EXE")
    subprocess.run(["osslsigncode", "remove-signature", "-in", exe, "-out", exe + ".unsigned"], check=True,
                   capture_output=True)
    os.replace(exe + ".unsigned", exe)
    codes = []
    for making in ("one", "two"):
        unsigned = os.path.join(scratch, f"unsigned-{making}-{build.suffix}.msi")
        subprocess.run([sys.executable, os.path.join(SOURCE, "tools", "make_msi.py"), "--architecture",
                        "x64" if build.suffix == "win64" else "x86", "--version", os.path.basename(signed).split("-")[1],
                        "--files", files, "--icon", os.path.join(SOURCE, "res", "tarmiq.ico"),
                        "--epoch", str(ReleaseEpoch()), "--output", unsigned], check=True)
        codes.append(PackageCode(unsigned))
    tally.Check(f"{build.preset}: the signed package's code is not the unsigned one's, which repeats",
                [] if codes[0] == codes[1] != PackageCode(signed) else [f"signed {PackageCode(signed)}, unsigned {codes}"])


def CheckRepeatable(tally, build, exe, paths, scratch):
    """The program with its signature taken off, signed again with the same key and no
    time-stamp service, is the same bytes."""
    again = os.path.join(scratch, "again.exe")
    subprocess.run(["osslsigncode", "remove-signature", "-in", exe, "-out", again], check=True, capture_output=True)
    subprocess.run(["sh", os.path.join(SOURCE, "tools", "sign.sh"), *CertificateOptions(build, paths),
                    "--password-file", paths["password"], "--epoch", str(ReleaseEpoch()), again], check=True)
    tally.Check(f"{build.preset}: the same key signs the same program to the same bytes",
                [] if open(again, "rb").read() == open(exe, "rb").read() else ["the bytes differ"])
    os.remove(again)


def Secrets(paths):
    """Gives the byte strings that must be found nowhere: the password and the key's lines."""
    key_lines = [line.encode() for line in open(paths["sign.key"]).read().splitlines()
                 if line and not line.startswith("-----")]
    unencrypted = subprocess.run(["openssl", "pkey", "-in", paths["sign.key"], "-passin", f"file:{paths['password']}"],
                                 check=True, capture_output=True, text=True).stdout
    der = base64.b64decode("".join(line for line in unencrypted.splitlines() if not line.startswith("-----")))
    return [PASSWORD.encode(), *key_lines[:3], der[-48:]]


def SecretsFound(folders, paths, scratch):
    """Gives every file in folders that holds the key or its password."""
    return FilesHolding(folders, Secrets(paths), scratch)


def main():
    if len(sys.argv) != 1:
        sys.exit(__doc__.strip().splitlines()[-1])
    CheckWine(thirty_two_bit=True)
    tally = Tally()
    with tempfile.TemporaryDirectory() as scratch:
        keys, packages = os.path.join(scratch, "keys"), os.path.join(scratch, "packages")
        os.mkdir(keys)
        paths = MakeCertificates(keys)
        wine = StartWine(scratch)
        for build in BUILDS:
            exe = BuildSigned(build, paths, scratch, packages)
            if exe is None:
                tally.Check(f"{build.preset}: builds signed", ["failed"])
                return tally.Finish()
            CheckBuild(tally, build, exe, paths, scratch, packages, wine)
            CheckRepeatable(tally, build, exe, paths, scratch)
            CheckPackageCodes(tally, build, scratch, packages)
        tally.Check("neither key nor password is in the build or package folders",
                    SecretsFound([os.path.join(scratch, build.preset) for build in BUILDS] + [packages], paths, scratch))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
