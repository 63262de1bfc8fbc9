# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Reads release/manifest.json, the one record of the release (release/manifest.py says what it
# holds), for the build and for cpack's scripts: sets TARMIQ_VERSION, TARMIQ_PACKAGE_RELEASE,
# TARMIQ_RELEASE_EPOCH, TARMIQ_VENDOR, TARMIQ_DEFAULT_MAINTAINER and TARMIQ_UPGRADE_CODE, and
# TARMIQ_PACKAGE_NAMES (and TARMIQ_PACKAGE_NAMES_<platform>, by the manifest's platforms), the
# names of the files that the build presets' package steps make.
file(READ "${CMAKE_CURRENT_LIST_DIR}/manifest.json" tarmiq_manifest)
string(JSON TARMIQ_VERSION GET "${tarmiq_manifest}" version)
string(JSON TARMIQ_PACKAGE_RELEASE GET "${tarmiq_manifest}" packageRelease)
string(JSON TARMIQ_RELEASE_EPOCH GET "${tarmiq_manifest}" released)
string(JSON TARMIQ_VENDOR GET "${tarmiq_manifest}" vendor)
string(JSON TARMIQ_DEFAULT_MAINTAINER GET "${tarmiq_manifest}" maintainer)
string(JSON TARMIQ_UPGRADE_CODE GET "${tarmiq_manifest}" upgradeCode)
string(JSON tarmiq_files_count LENGTH "${tarmiq_manifest}" files)
set(TARMIQ_PACKAGE_NAMES "")
math(EXPR tarmiq_last "${tarmiq_files_count} - 1")
foreach(tarmiq_index RANGE ${tarmiq_last})
  string(JSON tarmiq_made GET "${tarmiq_manifest}" files ${tarmiq_index} made)
  if(NOT tarmiq_made MATCHES "^(repository-packages|finish|sign)$")
    string(JSON tarmiq_name GET "${tarmiq_manifest}" files ${tarmiq_index} name)
    string(REPLACE "{version}" "${TARMIQ_VERSION}" tarmiq_name "${tarmiq_name}")
    string(REPLACE "{packageRelease}" "${TARMIQ_PACKAGE_RELEASE}" tarmiq_name "${tarmiq_name}")
    string(JSON tarmiq_platform GET "${tarmiq_manifest}" files ${tarmiq_index} platform)
    list(APPEND TARMIQ_PACKAGE_NAMES "${tarmiq_name}")
    list(APPEND TARMIQ_PACKAGE_NAMES_${tarmiq_platform} "${tarmiq_name}")
  endif()
endforeach()
