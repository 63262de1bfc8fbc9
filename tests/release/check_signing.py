#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Checks signing with an organisation's own certificate, end to end: makes a throwaway CA and
code-signing certificates with openssl, one for a key in a file and one for a key generated,
sensitive and not extractable, inside a SoftHSM2 token made here; builds both Windows programs
(the 32-bit one from a PKCS#12 file, the x86_64 one from a PEM chain and the token's key by its
PKCS#11 URI) into scratch folders, without their tests, packs their zips and installer
packages, and checks that osslsigncode verifies every exe (as built, in the zip, in the
installer package) and both packages against the CA, each package under the name "tarmiq";
that the token's key cannot be read out of it, and signs the other exe and package too;
that signatures stamped by an RFC 3161 time-stamp service of the test's own on loopback
(openssl ts behind an HTTP handler) carry its countersignature and still verify at a time past
the signing certificate's end, where unstamped ones fail;
that the signed exes pass the static checks and run under Wine (the usage screen, one smoke
run each: the whole Windows suite runs on the same program unsigned); that one changed byte
fails verification; that neither the key nor its password is found anywhere in the build or
package folders; that the same key signs the same program to the same bytes; and that a signed
installer package has another package code than the unsigned one of the same files.

Usage: check_signing.py"""

import base64
import dataclasses
import glob
import http.server
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

# The harness and the program's checks are in the folder above.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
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


BUILDS = [SignedBuild("windows-x86", "pkcs12", "i386", "win32"), SignedBuild("windows-x64", "pkcs11", "amd64", "win64")]
MODULE = "/usr/lib/softhsm/libsofthsm2.so"
PIN = "4711-0815"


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
             "-days", "30", "-subj", "/CN=Throwaway Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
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


def MakeToken(folder, paths):
    """Makes a SoftHSM2 token in folder, generates an RSA key inside it, sensitive and never
    extractable, and has the CA certify it for code signing; adds to paths the token's
    configuration (for SOFTHSM2_CONF), its PIN file, the key's PKCS#11 URI and its PEM chain."""
    tokens = os.path.join(folder, "tokens")
    os.mkdir(tokens)
    paths["softhsm2.conf"] = os.path.join(folder, "softhsm2.conf")
    with open(paths["softhsm2.conf"], "w") as handle:
        handle.write(f"directories.tokendir = {tokens}\nobjectstore.backend = file\nlog.level = ERROR\n")
    paths["pin"] = os.path.join(folder, "pin")
    with open(paths["pin"], "w") as handle:
        handle.write(PIN)
    environment = TokenEnvironment(paths)
    # The token's own tools take the PINs on their command lines; this token is the test's.
    Run(["softhsm2-util", "--init-token", "--free", "--label", "fleet-token", "--pin", PIN, "--so-pin", PIN + "-so"],
        env=environment, check=True)
    Run(["pkcs11-tool", "--module", MODULE, "--token-label", "fleet-token", "--login", "--pin", PIN, "--keypairgen",
         "--key-type", "rsa:2048", "--label", "code-signing", "--id", "51", "--sensitive"], env=environment, check=True)
    paths["token-uri"] = "pkcs11:token=fleet-token;object=code-signing"
    csr, certificate = os.path.join(folder, "token.csr"), os.path.join(folder, "token.pem")
    Run(["openssl", "req", "-new", "-engine", "pkcs11", "-keyform", "engine", "-key",
         f"{paths['token-uri']};type=private;pin-source=file:{paths['pin']}", "-subj",
         "/CN=Example Organisation Code Signing (token)", "-out", csr], env=environment, check=True)
    Run(["openssl", "x509", "-req", "-in", csr, "-CA", paths["ca.pem"], "-CAkey", paths["ca.key"], "-CAcreateserial",
         "-out", certificate, "-days", "2", "-extfile", paths["extensions"]], check=True)
    paths["token-chain.pem"] = os.path.join(folder, "token-chain.pem")
    with open(paths["token-chain.pem"], "w") as chain:
        chain.write(open(certificate).read() + open(paths["ca.pem"]).read())


def TokenEnvironment(paths):
    return dict(os.environ, SOFTHSM2_CONF=paths["softhsm2.conf"])


def TokenProblems(paths):
    """The token's key is marked sensitive, always sensitive, never extractable and made in the
    token, and reading it out fails."""
    environment = TokenEnvironment(paths)
    token = ["pkcs11-tool", "--module", MODULE, "--token-label", "fleet-token", "--login", "--pin", PIN]
    listing = Run([*token, "--list-objects", "--type", "privkey"], env=environment).stdout
    problems = []
    if "Access:     sensitive, always sensitive, never extractable, local" not in listing:
        problems.append(f"the key's attributes: {listing.strip()}")
    read = Run([*token, "--read-object", "--type", "privkey", "--id", "51"], env=environment)
    if read.returncode == 0 and read.stdout:
        problems.append("the key was read out of the token")
    return problems


def CertificateSettings(build, paths):
    """Gives build's certificate as the cache settings that sign a build."""
    if build.form == "pkcs12":
        return [f"-DTARMIQ_SIGN_CERT={paths['sign.p12']}", f"-DTARMIQ_SIGN_PASSWORD_FILE={paths['password']}"]
    return [f"-DTARMIQ_SIGN_CERT={paths['token-chain.pem']}", f"-DTARMIQ_SIGN_KEY={paths['token-uri']}",
            f"-DTARMIQ_SIGN_PKCS11_MODULE={MODULE}", f"-DTARMIQ_SIGN_PASSWORD_FILE={paths['pin']}"]


def CertificateOptions(build, paths):
    """Gives build's certificate as release/sign.sh's options."""
    if build.form == "pkcs12":
        return ["--certificate", paths["sign.p12"], "--password-file", paths["password"]]
    return ["--certificate", paths["token-chain.pem"], "--key", paths["token-uri"], "--pkcs11-module", MODULE,
            "--password-file", paths["pin"]]


def Sign(path, paths, options, **extra):
    """Signs path with release/sign.sh and options, taking any signature off first."""
    unsigned = path + ".unsigned"
    if Run(["osslsigncode", "remove-signature", "-in", path, "-out", unsigned]).returncode == 0:
        os.replace(unsigned, path)
    result = Run(["sh", os.path.join(SOURCE, "release", "sign.sh"), *options, "--epoch", str(ReleaseEpoch()), path],
                 env=TokenEnvironment(paths), **extra)
    return [] if result.returncode == 0 else [f"sign.sh: {result.stderr.strip()[-300:]}"]


class TimeStampService:
    """An RFC 3161 time-stamp service on loopback: openssl ts -reply behind an HTTP handler, with a
    TSA certificate of the CA's own, valid for 30 days."""

    def __init__(self, folder, paths):
        self.folder = folder
        key, certificate, csr = (os.path.join(folder, name) for name in ("tsa.key", "tsa.pem", "tsa.csr"))
        extensions = os.path.join(folder, "tsa-extensions")
        with open(extensions, "w") as handle:
            handle.write("keyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n")
        Run(["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", csr, "-subj",
             "/CN=Throwaway Time-Stamp Authority"], check=True)
        Run(["openssl", "x509", "-req", "-in", csr, "-CA", paths["ca.pem"], "-CAkey", paths["ca.key"],
             "-CAcreateserial", "-out", certificate, "-days", "30", "-extfile", extensions], check=True)
        with open(os.path.join(folder, "tsa-serial"), "w") as handle:
            handle.write("01\n")
        self.configuration = os.path.join(folder, "tsa.cnf")
        with open(self.configuration, "w") as handle:
            handle.write(f"[tsa]\ndefault_tsa = here\n[here]\nserial = {folder}/tsa-serial\n"
                         f"signer_cert = {certificate}\ncerts = {paths['ca.pem']}\nsigner_key = {key}\n"
                         "signer_digest = sha256\ndefault_policy = 1.3.6.1.4.1.4146.2.3\n"
                         "digests = sha256, sha384, sha512\naccuracy = secs:1\ness_cert_id_alg = sha256\n")
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                self.send_response(200)
                reply = service.Reply(query)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply)))
                self.end_headers()
                self.wfile.write(reply)

            def log_message(self, *arguments):
                pass

        self.server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
        self.url = f"http://127.0.0.1:{self.server.server_port}/"
        self.stamps = 0
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def Reply(self, query):
        with tempfile.TemporaryDirectory(dir=self.folder) as scratch:
            query_file, reply_file = os.path.join(scratch, "query.tsq"), os.path.join(scratch, "reply.tsr")
            open(query_file, "wb").write(query)
            Run(["openssl", "ts", "-reply", "-config", self.configuration, "-queryfile", query_file, "-out", reply_file],
                check=True)
            self.stamps += 1
            return open(reply_file, "rb").read()


def TimeStampProblems(files, paths, service, scratch):
    """Each file (an exe and an installer package), signed with the key file and stamped by the
    service, shows the countersignature and verifies now and a week after the signing
    certificate's end; signed unstamped, it verifies now and fails then."""
    problems = []
    later = str(int(time.time()) + 9 * 86400)
    options = ["--certificate", paths["chain.pem"], "--key", paths["sign.key"], "--password-file", paths["password"]]
    for name, path in files.items():
        for stamped in (True, False):
            copy = os.path.join(scratch, f"{'stamped' if stamped else 'unstamped'}-{os.path.basename(path)}")
            shutil.copy(path, copy)
            problems += Sign(copy, paths, [*options, *(["--timestamp-url", service.url] if stamped else [])])
            verify = ["osslsigncode", "verify", "-CAfile", paths["ca.pem"], "-TSA-CAfile", paths["ca.pem"], "-in", copy]
            now, then = Run(verify), Run([*verify, "-time", later])
            shown = now.stdout + now.stderr
            if now.returncode != 0:
                problems.append(f"{name}, {'stamped' if stamped else 'unstamped'}: does not verify now")
            if stamped and ("Timestamp Server Signature verification: ok" not in shown
                            or "Throwaway Time-Stamp Authority" not in shown):
                problems.append(f"{name}, stamped: no countersignature shown: {shown[-400:]!r}")
            if (then.returncode == 0) != stamped:
                problems.append(f"{name}, {'stamped' if stamped else 'unstamped'}: status {then.returncode} "
                                "after the certificate's end")
    if service.stamps < len(files):
        problems.append(f"the service stamped {service.stamps} times")
    return problems


def SignScriptProblems(exe, paths, scratch):
    """release/sign.sh signs a file whose name starts with "-"; refuses a stray argument before
    the file, which it leaves as it was; and leaves no partial output when signing fails (here,
    at a time-stamp service that is not there)."""
    problems = []
    options = ["--certificate", paths["chain.pem"], "--key", paths["sign.key"], "--password-file", paths["password"]]
    unsigned = os.path.join(tempfile.mkdtemp(dir=scratch), "unsigned.exe")
    Run(["osslsigncode", "remove-signature", "-in", exe, "-out", unsigned], check=True)
    exe = unsigned
    folder = tempfile.mkdtemp(dir=scratch)
    dashed = shutil.copy(exe, os.path.join(folder, "-dash.exe"))
    problems += Sign("-dash.exe", paths, options, cwd=folder) or Verify(dashed, paths["ca.pem"])
    target = shutil.copy(exe, os.path.join(folder, "target.exe"))
    before = open(target, "rb").read()
    stray = Run(["sh", os.path.join(SOURCE, "release", "sign.sh"), *options, "--epoch", "1", "stray.exe", target])
    if stray.returncode != 2 or "stray.exe" not in stray.stderr or open(target, "rb").read() != before:
        problems.append(f"a stray argument: status {stray.returncode}, {stray.stderr.strip()[-200:]!r}")
    failed = Run(["sh", os.path.join(SOURCE, "release", "sign.sh"), *options, "--timestamp-url", "http://127.0.0.1:9/",
                  target])
    if failed.returncode == 0 or sorted(os.listdir(folder)) != ["-dash.exe", "target.exe"] \
            or open(target, "rb").read() != before:
        problems.append(f"a failed signing: status {failed.returncode}, left {sorted(os.listdir(folder))}")
    return problems


def BuildSigned(build, paths, scratch, packages):
    """Builds build's program signed, without its tests, and packs its zip and installer
    package into packages; gives the exe's path, or None after printing what failed."""
    folder = os.path.join(scratch, build.preset)
    settings = ["-DTARMIQ_TESTS=OFF", *CertificateSettings(build, paths)]
    steps = [["cmake", "--preset", build.preset, "-B", folder, *settings], ["cmake", "--build", folder]]
    steps += [["cpack", "--config", os.path.join(folder, "CPackConfig.cmake"), "-G", generator, "-B", packages]
              for generator in ("ZIP", "External")]
    for step in steps:
        result = Run(step, cwd=SOURCE, env=TokenEnvironment(paths))
        if result.returncode != 0:
            print(" ".join(step), result.stdout[-3000:], result.stderr[-3000:], sep="\n")
            return None
    return os.path.join(folder, "src", "TARMIQ.EXE")


def ReleaseGateProblems(paths, scratch):
    """release/release.sh with a time-stamp service that is not there fails, and fails again when
    run again, leaving no program and no zip or installer package; a release folder that holds
    a file release.sh did not make is refused and left as it was, before anything is built."""
    problems = []
    build = os.path.join(scratch, "unstamped")
    release = ["bash", os.path.join(SOURCE, "release", "release.sh"), "--build", build, "-DTARMIQ_TESTS=OFF",
               f"-DTARMIQ_SIGN_CERT={paths['sign.p12']}", f"-DTARMIQ_SIGN_PASSWORD_FILE={paths['password']}",
               "-DTARMIQ_SIGN_TIMESTAMP_URL=http://127.0.0.1:9/"]
    for attempt in ("run", "run again"):
        result = Run(release)
        left = glob.glob(os.path.join(build, "packages", "*")) + glob.glob(os.path.join(build, "*", "src", "TARMIQ.EXE"))
        if result.returncode == 0 or left:
            problems.append(f"{attempt}: status {result.returncode}, left {left}")
    planted = os.path.join(scratch, "planted")
    os.makedirs(os.path.join(planted, "packages"))
    open(os.path.join(planted, "packages", "notes.txt"), "w").close()
    result = Run(["bash", os.path.join(SOURCE, "release", "release.sh"), "--build", planted])
    if result.returncode == 0 or "notes.txt" not in result.stderr or os.listdir(planted) != ["packages"] \
            or os.listdir(os.path.join(planted, "packages")) != ["notes.txt"]:
        problems.append(f"a planted file: status {result.returncode}, {result.stderr.strip()[-200:]!r}")
    return problems


def Verify(path, ca):
    """Gives the problems with path's signature: none when it verifies against ca, under the
    name "tarmiq"."""
    result = Run(["osslsigncode", "verify", "-CAfile", ca, "-in", path])
    if result.returncode != 0:
        return (result.stdout + result.stderr).strip().splitlines()[-1:]
    return [] if "Text description: tarmiq\n" in result.stdout else ["not signed under the name tarmiq"]


def SignedFiles(build, exe, scratch, packages):
    """Gives every signed file of build by what it is: the exe as built, the installer package,
    the exe unpacked from the zip and from the installer package, and the PowerShell sample
    unpacked from the zip."""
    msi = glob.glob(os.path.join(packages, f"*-{build.suffix}.msi"))[0]
    unpacked = os.path.join(scratch, f"unpacked-{build.suffix}")
    with zipfile.ZipFile(glob.glob(os.path.join(packages, f"*-{build.suffix}.zip"))[0]) as archive:
        archive.extractall(os.path.join(unpacked, "zip"))
    subprocess.run(["msiextract", "-C", os.path.join(unpacked, "msi"), msi], check=True, capture_output=True)
    files = {"the exe as built": exe, "the installer package": msi}
    for where in ("zip", "msi"):
        (files[f"the exe in the {where}"],) = glob.glob(os.path.join(unpacked, where, "**", "TARMIQ.EXE"),
                                                         recursive=True)
    (files["the PowerShell sample in the zip"],) = glob.glob(os.path.join(unpacked, "zip", "**", "logon.ps1"),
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
        subprocess.run([sys.executable, os.path.join(SOURCE, "release", "make_msi.py"), "--architecture",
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
    subprocess.run(["sh", os.path.join(SOURCE, "release", "sign.sh"), *CertificateOptions(build, paths),
                    "--epoch", str(ReleaseEpoch()), again], check=True, env=TokenEnvironment(paths))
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
    return [PASSWORD.encode(), PIN.encode(), *key_lines[:3], der[-48:]]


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
        MakeToken(keys, paths)
        tally.Check("the token's key is sensitive, never extractable, and cannot be read out", TokenProblems(paths))
        wine = StartWine(scratch)
        exes = {}
        for build in BUILDS:
            exe = exes[build.suffix] = BuildSigned(build, paths, scratch, packages)
            if exe is None:
                tally.Check(f"{build.preset}: builds signed", ["failed"])
                return tally.Finish()
            CheckBuild(tally, build, exe, paths, scratch, packages, wine)
            CheckRepeatable(tally, build, exe, paths, scratch)
            CheckPackageCodes(tally, build, scratch, packages)
        # The token signs the exe and package the PKCS#12 file signed, too.
        token_build = next(build for build in BUILDS if build.form == "pkcs11")
        problems = []
        for name in ("TARMIQ.EXE", "TARMIQ-*-win32.msi"):
            path = shutil.copy(glob.glob(os.path.join(scratch, "windows-x86", "src", name) if name.endswith("EXE")
                                         else os.path.join(packages, name))[0], os.path.join(scratch, "by-token-" + name.replace("*", "x")))
            problems += Sign(path, paths, CertificateOptions(token_build, paths)) or Verify(path, paths["ca.pem"])
        tally.Check("the token signs the win32 exe and package too, and they verify", problems)
        service = TimeStampService(keys, paths)
        tally.Check("stamped signatures verify past the certificate's end, unstamped ones do not",
                    TimeStampProblems({"the exe": exes["win64"], "the installer package":
                                       glob.glob(os.path.join(packages, "*-win64.msi"))[0]}, paths, service, scratch))
        service.server.shutdown()
        tally.Check("release.sh fails when signing fails, again when run again, leaving nothing to pack; "
                    "refuses a release folder holding another file", ReleaseGateProblems(paths, scratch))
        tally.Check("sign.sh takes a name that starts with -, refuses a stray argument, leaves no partial output",
                    SignScriptProblems(exes["win64"], paths, scratch))
        tally.Check("neither key nor password is in the build or package folders",
                    SecretsFound([os.path.join(scratch, build.preset) for build in BUILDS] + [packages], paths, scratch))
    return tally.Finish()


if __name__ == "__main__":
    sys.exit(main())
