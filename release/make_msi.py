#!/usr/bin/env python3

# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

"""Makes the Windows Installer package of one TARMIQ.EXE: a per-machine install of TARMIQ.EXE,
README.TXT and LICENSE.TXT into <Program Files>\\tarmiq, whose folder is appended to the system
PATH (unless ADDTOPATH=0 is given) and taken away again on uninstall. Both architectures' packages
are one product line: a newer version, or the other architecture's package of the same version,
replaces what is installed; an older one over a newer is refused. Programs and Features shows
where it is installed, and every install writes a log (MsiLogging) without being asked.

wixl (msitools) builds the package from a WiX source; what it cannot say, msibuild adds to the
tables afterwards: the Environment table and its two standard actions, the PATH entry's
condition, TARMIQ.EXE's version (so repair and patches judge it by its version, not its hash),
an advertising ban on the feature, the same-version upgrade across architectures and the
install location. Both run with faketime's clock frozen at the release's time. The package code
is derived from everything the package is made of (the files' bytes, the source, the tables'
changes), so identical builds share one and any change, a signature included, gives another; the
product code is derived from the version and the architecture; the upgrade code never changes.

Usage: make_msi.py --architecture x86|x64 --version 1.0.0.0 --files FOLDER --icon ICO
                   --epoch SECONDS --output FILE.msi"""

import argparse
import datetime
import hashlib
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import uuid

import manifest

# The upgrade code of both architectures' packages, for every version (the manifest's, which
# must never change): Windows Installer finds the installed product by it.
UPGRADE_CODE = manifest.Load()["upgradeCode"]
ARCHITECTURES = ("x86", "x64")
# The namespace from which the codes that change with each version are derived.
NAMESPACE = uuid.UUID("0E5D7C21-94B3-4A6F-8E12-7F3A9B46C058")
MANUFACTURER = manifest.Load()["vendor"]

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
    <Property Id="ADDTOPATH" Value="1"/>
    <Property Id="MsiLogging" Value="voicewarmupx"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="{program_files}">
        <Directory Id="INSTALLDIR" Name="tarmiq">
          <Component Id="Program" Guid="{component}" Win64="{win64}">
            <File Id="TARMIQ.EXE" Name="TARMIQ.EXE" Source="files/TARMIQ.EXE" KeyPath="yes"/>
            <File Id="README.TXT" Name="README.TXT" Source="files/README.TXT"/>
            <File Id="LICENSE.TXT" Name="LICENSE.TXT" Source="files/LICENSE.TXT"/>
          </Component>
          <Component Id="PathEntry" Guid="{path_component}" Win64="{win64}">
            <CreateFolder/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Complete" Level="1" AllowAdvertise="no">
      <ComponentRef Id="Program"/>
      <ComponentRef Id="PathEntry"/>
    </Feature>
  </Product>
</Wix>
"""

# What wixl cannot say, as queries on its tables. The system PATH (*) gets the folder appended
# ([~];...) on install (=) and that entry taken away on uninstall (-), with the PathEntry
# component, which ADDTOPATH=0 leaves out; the standard actions at their standard places.
ENVIRONMENT = [
    "CREATE TABLE `Environment` (`Environment` CHAR(72) NOT NULL, `Name` CHAR(255) NOT NULL "
    "LOCALIZABLE, `Value` CHAR(255) LOCALIZABLE, `Component_` CHAR(72) NOT NULL "
    "PRIMARY KEY `Environment`)",
    "INSERT INTO `Environment` (`Environment`, `Name`, `Value`, `Component_`) "
    "VALUES ('PathToTarmiq', '=-*PATH', '[~];[INSTALLDIR]', 'PathEntry')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('RemoveEnvironmentStrings', 3300)",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('WriteEnvironmentStrings', 5200)",
    "UPDATE `Component` SET `Condition` = 'ADDTOPATH = \"1\"' WHERE `Component` = 'PathEntry'",
]
# The feature cannot be advertised (msidbFeatureAttributesDisallowAdvertise). An install of the
# same version replaces the installed one (the other architecture's package), as a newer one
# does (msidbUpgradeAttributesVersionMaxInclusive, with the features migrated). Programs and
# Features shows the folder (ARPINSTALLLOCATION, set
# by a type 51 action right after the folders are known).
TABLES = [
    "UPDATE `Feature` SET `Attributes` = 8 WHERE `Feature` = 'Complete'",
    "INSERT INTO `CustomAction` (`Action`, `Type`, `Source`, `Target`) "
    "VALUES ('SetInstallLocation', 51, 'ARPINSTALLLOCATION', '[INSTALLDIR]')",
    "INSERT INTO `InstallExecuteSequence` (`Action`, `Sequence`) VALUES ('SetInstallLocation', 1001)",
]


def UpgradeQueries(version):
    """The Upgrade table's attributes are part of its key: its rows are made again with them."""
    rows = [(UPGRADE_CODE, None, 513, "WIX_UPGRADE_DETECTED")]
    queries = []
    for code, minimum, attributes, action_property in rows:
        queries.append(f"DELETE FROM `Upgrade` WHERE `ActionProperty` = '{action_property}'")
        columns = ["`UpgradeCode`", "`VersionMax`", "`Attributes`", "`ActionProperty`"]
        values = [f"'{{{code}}}'", f"'{version}'", str(attributes), f"'{action_property}'"]
        if minimum is not None:
            columns.append("`VersionMin`")
            values.append(f"'{minimum}'")
        queries.append(f"INSERT INTO `Upgrade` ({', '.join(columns)}) VALUES ({', '.join(values)})")
    return queries


def ProgramVersion(path):
    """Gives the file version of a program's version block (VS_FIXEDFILEINFO), as a.b.c.d."""
    with open(path, "rb") as handle:
        data = handle.read()
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        sys.exit(f"make_msi.py: {path} has no version block")
    high, low = struct.unpack_from("<II", data, at + 8)
    return f"{high >> 16}.{high & 0xFFFF}.{low >> 16}.{low & 0xFFFF}"


def ProgramQueries(files):
    """TARMIQ.EXE is versioned: its version and language, and no hash (a versioned file has none)."""
    return [f"UPDATE `File` SET `Version` = '{ProgramVersion(os.path.join(files, 'TARMIQ.EXE'))}', "
            "`Language` = '1033' WHERE `File` = 'TARMIQ.EXE'",
            "DELETE FROM `MsiFileHash` WHERE `File_` = 'TARMIQ.EXE'"]


def SecureQuery(package):
    """ADDTOPATH, given on the command line, must reach the installing service: it joins the
    secure properties wixl listed."""
    table = subprocess.run(["msiinfo", "export", package, "Property"], check=True, capture_output=True,
                           text=True).stdout
    listed = re.search(r"^SecureCustomProperties\t(.*)$", table, re.MULTILINE)
    value = ";".join(filter(None, [listed.group(1).strip() if listed else "", "ADDTOPATH"]))
    if listed:
        return f"UPDATE `Property` SET `Value` = '{value}' WHERE `Property` = 'SecureCustomProperties'"
    return f"INSERT INTO `Property` (`Property`, `Value`) VALUES ('SecureCustomProperties', '{value}')"


def PackageCode(folder, queries):
    """Gives the package code: derived from every file in folder (the staged files, the icon
    and the source) and the queries run on the tables."""
    digest = hashlib.sha256()
    for directory, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            path = os.path.join(directory, name)
            digest.update(os.path.relpath(path, folder).encode() + b"\0")
            with open(path, "rb") as handle:
                digest.update(handle.read())
    digest.update("\n".join(queries).encode())
    return Code("package", digest.hexdigest())


def Code(*parts):
    return str(uuid.uuid5(NAMESPACE, "/".join(parts))).upper()


def ParseOptions():
    arguments = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    arguments.add_argument("--architecture", choices=ARCHITECTURES, required=True)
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
            manufacturer=MANUFACTURER, upgrade=UPGRADE_CODE,
            program_files="ProgramFiles64Folder" if architecture == "x64" else "ProgramFilesFolder",
            component=Code("component", architecture), path_component=Code("path component", architecture),
            win64="yes" if architecture == "x64" else "no"))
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
        queries = (ENVIRONMENT + TABLES + UpgradeQueries(options.version)
                   + ProgramQueries(os.path.join(scratch, "files")))
        code = PackageCode(scratch, queries)
        subprocess.run([*at_release, "wixl", "-a", architecture, "-o", package, source],
                       env=environment, cwd=scratch, check=True)
        queries.append(SecureQuery(package))
        template = ("x64" if architecture == "x64" else "Intel") + ";1033"
        subprocess.run([*at_release, "msibuild", package, *[part for query in queries for part in ("-q", query)],
                        "-s", "TARMIQ", MANUFACTURER, template, "{" + code + "}"],
                       env=environment, check=True)
        shutil.copyfile(package, options.output)
    return 0

if __name__ == "__main__":
    sys.exit(main())
