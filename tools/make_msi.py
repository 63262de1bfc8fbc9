#!/usr/bin/env python3
"""Makes the Windows Installer package of one TARMIQ.EXE: a per-machine install of TARMIQ.EXE,
README.TXT and LICENSE.TXT into <Program Files>\\tarmiq, whose folder is appended to the system
PATH and taken away again on uninstall. A newer version replaces an older one; an older one
over a newer is refused.

wixl (msitools) builds the package from a WiX source; it knows no Environment element, so
msibuild adds the Environment table and its two standard actions afterwards. Both run with
faketime's clock frozen at the release's time, and the package code is derived, so the same
inputs give the same bytes. Every code that must change between versions is derived from the version and
the architecture; the upgrade codes never change.

Usage: make_msi.py --architecture x86|x64 --version 1.0.0.0 --files FOLDER --icon ICO
                   --epoch SECONDS --output FILE.msi"""

import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import uuid

# One upgrade code per architecture, for every version: Windows Installer finds the installed
# product by it. Never change them.
UPGRADE_CODES = {"x86": "5E0C9D2A-3F41-4B7E-9A35-61C2D8F0B417",
                 "x64": "8B7A4E13-C2D6-4F95-A0E8-3D19B6C5F742"}
# The namespace from which the codes that change with each version are derived.
NAMESPACE = uuid.UUID("0E5D7C21-94B3-4A6F-8E12-7F3A9B46C058")
MANUFACTURER = "The tarmiq developers"

SOURCE = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{product}" Name="TARMIQ" Language="1033" Version="{version}"
           Manufacturer="{manufacturer}" UpgradeCode="{upgrade}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"
             Description="TARMIQ {version}" Manufacturer="{manufacturer}"
             Comments="Tells in its exit status whether this machine's IPv4 address lies in a subnet."/>
    <Media Id="1" Cabinet="tarmiq.cab" EmbedCab="yes"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of TARMIQ is already installed; uninstall it first to install this one."/>
    <Icon Id="tarmiq.ico" SourceFile="tarmiq.ico"/>
    <Property Id="ARPPRODUCTICON" Value="tarmiq.ico"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Property Id="ARPNOREPAIR" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{program_files}">
        <Directory Id="INSTALLDIR" Name="tarmiq">
          <Component Id="Program" Guid="{component}" Win64="{win64}">
            <File Id="TARMIQ.EXE" Name="TARMIQ.EXE" Source="files/TARMIQ.EXE" KeyPath="yes"/>
            <File Id="README.TXT" Name="README.TXT" Source="files/README.TXT"/>
            <File Id="LICENSE.TXT" Name="LICENSE.TXT" Source="files/LICENSE.TXT"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1" AllowAdvertise="no">
      <ComponentRef Id="Program"/>
    </Feature>
  </Product>
</Wix>
"""

# The system PATH (*) gets the folder appended ([~];...) on install (=) and that entry taken
# away on uninstall (-); the standard actions at their standard places.
ENVIRONMENT = [
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL "
    "LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL "
    "PRIMARY KEY `Environment`)",
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('PathToTarmiq', '=-*PATH', '[~];[INSTALLDIR]', 'Program')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)",
]


def Code(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def ParseOptions():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--architecture", choices=sorted(UPGRADE_CODES), required=True)
    arguments.add_argument("--version", required=True)
    arguments.add_argument("--files", required=True, help="folder of TARMIQ.EXE, README.TXT, LICENSE.TXT")
    arguments.add_argument("--icon", required=True)
    arguments.add_argument("--epoch", type=int, required=True, help="the release's time")
    arguments.add_argument("--output", required=True)
    return arguments.parse_args()


def Stage(options, scratch):
    """Copies the files and the icon into scratch, each dated by the release's time, which the
    cabinet takes as the files' modification time; writes the WiX source there; gives its path."""
    files = os.path.join(scratch, "files")
    os.mkdir(files)
    for name in ("TARMIQ.EXE", "README.TXT", "LICENSE.TXT"):
        shutil.copyfile(os.path.join(options.files, name), os.path.join(files, name))
        os.utime(os.path.join(files, name), (options.epoch, options.epoch))
    shutil.copyfile(options.icon, os.path.join(scratch, "tarmiq.ico"))
    architecture, version = options.architecture, options.version
    source = os.path.join(scratch, "tarmiq.wxs")
    with open(source, "w") as handle:
        handle.write(SOURCE.format(
            product=Code("product", version, architecture), version=version,
            manufacturer=MANUFACTURER, upgrade=UPGRADE_CODES[architecture],
            program_files="ProgramFiles64Folder" if architecture == "x64" else "ProgramFilesFolder",
            component=Code("component", architecture), win64="yes" if architecture == "x64" else "no"))
    return source


def main():
    options = ParseOptions()
    architecture, version = options.architecture, options.version
    release_time = datetime.datetime.fromtimestamp(options.epoch, datetime.timezone.utc)
    # Frozen (-f): a clock that ran on from the release's time dated a build that took more than
    # a second one second later.
    at_release = ["faketime", "-f", release_time.strftime("%Y-%m-%d %H:%M:%S")]
    with tempfile.TemporaryDirectory() as scratch:
        source = Stage(options, scratch)
        package = os.path.join(scratch, "tarmiq.msi")
        # wixl takes the sources' names relative to where it runs.
        environment = dict(os.environ, TZ="UTC")
        subprocess.run([*at_release, "wixl", "-a", architecture, "-o", package, source],
                       env=environment, cwd=scratch, check=True)
        template = ("x64" if architecture == "x64" else "Intel") + ";1033"
        subprocess.run([*at_release, "msibuild", package, "-q", ";".join(ENVIRONMENT),
                        "-s", "TARMIQ", MANUFACTURER, template,
                        "{" + Code("package", version, architecture) + "}"],
                       env=environment, check=True)
        shutil.copyfile(package, options.output)
    return 0

if __name__ == "__main__":
    sys.exit(main())
