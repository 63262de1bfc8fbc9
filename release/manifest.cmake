# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Reads the release's facts from release/manifest.json (release/manifest.py says what it holds)
# for the build: sets TARMIQ_VERSION, TARMIQ_PACKAGE_RELEASE, TARMIQ_RELEASE_EPOCH, TARMIQ_VENDOR
# and TARMIQ_DEFAULT_MAINTAINER. Which files a release holds, and by which step, is
# release/manifest.py's to say alone.
file(READ "${CMAKE_CURRENT_LIST_DIR}/manifest.json" tarmiq_manifest)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/manifest.json")
string(JSON TARMIQ_VERSION GET "${tarmiq_manifest}" version)
string(JSON TARMIQ_PACKAGE_RELEASE GET "${tarmiq_manifest}" packageRelease)
string(JSON TARMIQ_RELEASE_EPOCH GET "${tarmiq_manifest}" released)
string(JSON TARMIQ_VENDOR GET "${tarmiq_manifest}" vendor)
string(JSON TARMIQ_DEFAULT_MAINTAINER GET "${tarmiq_manifest}" maintainer)
