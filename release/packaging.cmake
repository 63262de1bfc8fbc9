# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# The package steps' settings: the Debian package and the RPM of a POSIX build, the zip and the
# Windows Installer package of a Windows one, named as release/manifest.json names them, each
# made by cpack when release/release.sh asks. The same commit gives the same bytes: every time
# stamp in a package is SOURCE_DATE_EPOCH, which is the last commit's time unless the
# environment gives one.

# cpack reads this file when it starts, before it writes anything. The folder it was told to put
# the packages in (CPACK_PACKAGE_DIRECTORY) is the release folder, which gets the packages alone
# (release/finish_packages.cmake puts them there): cpack makes and leaves them, with its staging
# and logs, in the build folder.
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake CONTENT [[
if(NOT DEFINED CPACK_TARMIQ_RELEASE_DIRECTORY)
  set(CPACK_TARMIQ_RELEASE_DIRECTORY "${CPACK_PACKAGE_DIRECTORY}")
  set(CPACK_PACKAGE_DIRECTORY "@PROJECT_BINARY_DIR@/cpack")
endif()
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git log -1 --format=%ct WORKING_DIRECTORY "@PROJECT_SOURCE_DIR@"
                  OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(NOT epoch MATCHES "^[0-9]+$")
    set(epoch @TARMIQ_RELEASE_EPOCH@)  # outside a git checkout: the release's own date
  endif()
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
endif()
]] @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProjectConfig.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/release/settle_stage.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/release/finish_packages.cmake)
set(CPACK_TARMIQ_SOURCE_DIR ${PROJECT_SOURCE_DIR})
# The release's time: the Windows Installer packages' dates, and release/release.sh's signatures.
set(CPACK_TARMIQ_RELEASE_EPOCH ${TARMIQ_RELEASE_EPOCH})
# Debian's own Python writes the packages' changelogs and the Windows Installer packages.
find_program(TARMIQ_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(TARMIQ_PYTHON python3 REQUIRED)
# Run with -B: the release steps' modules leave no byte code in the tree, which release.sh would
# refuse as files git ignores.
set(tarmiq_python ${TARMIQ_PYTHON} -B)
set(CPACK_TARMIQ_PYTHON ${tarmiq_python})

set(CPACK_PACKAGE_NAME tarmiq)
set(CPACK_PACKAGE_VENDOR "${TARMIQ_VENDOR}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tell whether this machine's IPv4 address lies in a subnet")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/COPYING)
# An organisation's own OpenPGP key, pinned by its fingerprint, signs the RPMs and the release
# folder's SHA256SUMS when given (release/sign_rpm.sh, release/sign_release.sh): a key file, used
# through a throwaway GnuPG home, or a GnuPG home of the organisation's. Only paths and the
# fingerprint are kept here: the key and its password stay in their files.
set(TARMIQ_OPENPGP_KEY "" CACHE FILEPATH "Sign with this ASCII-armoured OpenPGP secret key (or its subkeys)")
set(TARMIQ_OPENPGP_PASSWORD_FILE "" CACHE FILEPATH "A file that holds the OpenPGP key's password")
set(TARMIQ_OPENPGP_GNUPG_HOME "" CACHE PATH "Sign through this GnuPG home instead of a key file")
set(TARMIQ_OPENPGP_FINGERPRINT "" CACHE STRING "The fingerprint of the OpenPGP key that must sign")
set(openpgp_arguments "")
if(TARMIQ_OPENPGP_KEY OR TARMIQ_OPENPGP_GNUPG_HOME)
  if(NOT TARMIQ_OPENPGP_FINGERPRINT MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "TARMIQ_OPENPGP_FINGERPRINT must pin the OpenPGP key that signs: its 40 "
                        "hexadecimal digits (gpg --list-keys --with-colons, the fpr line)")
  endif()
  message(STATUS "Signing with the OpenPGP key ${TARMIQ_OPENPGP_FINGERPRINT}")
  set(openpgp_arguments --fingerprint ${TARMIQ_OPENPGP_FINGERPRINT} --epoch ${TARMIQ_RELEASE_EPOCH})
  if(TARMIQ_OPENPGP_GNUPG_HOME)
    list(APPEND openpgp_arguments --gnupg-home ${TARMIQ_OPENPGP_GNUPG_HOME})
  else()
    list(APPEND openpgp_arguments --key ${TARMIQ_OPENPGP_KEY})
  endif()
  if(TARMIQ_OPENPGP_PASSWORD_FILE)
    list(APPEND openpgp_arguments --password-file ${TARMIQ_OPENPGP_PASSWORD_FILE})
  endif()
endif()
# Where the organisation serves the apt and dnf repositories (release/make_repositories.sh): given
# with the key, release/release.sh also makes the packages that set a machine up to take them
# (release/make_repository_packages.sh checks the URL in full).
set(TARMIQ_REPOSITORY_URL "" CACHE STRING "The https:// URL the repositories are published at")
if(TARMIQ_REPOSITORY_URL AND NOT (TARMIQ_REPOSITORY_URL MATCHES "^(https://[^/]|file:/)" AND openpgp_arguments))
  message(FATAL_ERROR "TARMIQ_REPOSITORY_URL must be an https:// URL, and needs the OpenPGP key that signs "
                      "the repositories (TARMIQ_OPENPGP_KEY or TARMIQ_OPENPGP_GNUPG_HOME)")
endif()

if(WIN32)
  # TARMIQ.EXE is linked stripped; stripping it again would stamp it with a time.
  # win32 runs wherever WoW64 does; win64 is for Windows PE x64 and images built without WoW64.
  # The zip (ZIP) and the Windows Installer package (External, release/make_msi.cmake), each by
  # its own package preset.
  set(CPACK_GENERATOR ZIP)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(platform win64)
    set(CPACK_TARMIQ_MSI_ARCHITECTURE x64)
  else()
    set(platform win32)
    set(CPACK_TARMIQ_MSI_ARCHITECTURE x86)
  endif()
  # The zip's name in the manifest, without its ".zip", names the installer package too.
  execute_process(COMMAND ${tarmiq_python} ${CMAKE_CURRENT_LIST_DIR}/manifest.py files kind=zip platform=${platform}
                  OUTPUT_VARIABLE zip OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\\.zip$" "" CPACK_PACKAGE_FILE_NAME "${zip}")
  set(CPACK_EXTERNAL_ENABLE_STAGING ON)
  set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/release/make_msi.cmake)
  # cpack hands its script only its own (CPACK_) variables.
  set(CPACK_TARMIQ_SIGN_COMMAND ${TARMIQ_SIGN_COMMAND})
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_STRIP_FILES ON)
  # Debian and RPM each name the architecture in their own way.
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE aarch64)
  elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
    set(CPACK_RPM_PACKAGE_ARCHITECTURE x86_64)
  endif()
  set(description [[
tarmiq answers in its exit status whether the first IPv4 address that this
machine's host name resolves to lies in a subnet written with 255 as the
wildcard (172.1.1.255 stands for every address 172.1.1.x). Given a mask, it
also prints that address with its host part zeroed. Written for shell
scripts and batch files; it keeps no state and opens no connection.]])

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARMIQ_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION net)
  # dpkg-shlibdeps finds the C library of the program's own architecture (Debian's multiarch).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  # The synopsis above comes first; this is the extended description.
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "${description}")

  # The RPMs are signed as they are packed, when a key is given (above).
  set(CPACK_TARMIQ_RPM_SIGN_COMMAND "")
  if(openpgp_arguments)
    set(CPACK_TARMIQ_RPM_SIGN_COMMAND bash ${PROJECT_SOURCE_DIR}/release/sign_rpm.sh ${openpgp_arguments})
  endif()

  set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
  set(CPACK_RPM_PACKAGE_RELEASE ${TARMIQ_PACKAGE_RELEASE})
  set(CPACK_RPM_PACKAGE_LICENSE MIT)
  set(CPACK_RPM_PACKAGE_GROUP "Applications/System")
  set(CPACK_RPM_PACKAGE_SUMMARY "Tell whether this machine's IPv4 address lies in a subnet")
  set(CPACK_RPM_PACKAGE_DESCRIPTION "${description}")
  # rpmbuild finds the C library dependency in the program itself; the licence is marked so.
  set(CPACK_RPM_PACKAGE_AUTOREQ ON)
  set(CPACK_RPM_PACKAGE_AUTOPROV OFF)
  # Installed where the package says, in /usr: never relocatable (CPack's default makes the RPMs so).
  set(CPACK_PACKAGE_RELOCATABLE OFF)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_RPM_USER_FILELIST "%license /usr/${CMAKE_INSTALL_DOCDIR}/copyright")
  set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION /usr/${CMAKE_INSTALL_MANDIR}
      /usr/${CMAKE_INSTALL_MANDIR}/man1 /usr/${CMAKE_INSTALL_LIBEXECDIR})
  set(CPACK_RPM_CHANGELOG_FILE ${PROJECT_BINARY_DIR}/rpm-changelog)
  # The same bytes from every build (release/reproducible.rpmmacros, which every RPM of the release
  # is built with): the build time and every file time are SOURCE_DATE_EPOCH, the build host a
  # fixed word; cpack has stripped the program with the right tool already. A gzip payload and
  # SHA-256 file digests, which every rpm in support reads (RHEL 7's too).
  set(reproducible_macros ${PROJECT_SOURCE_DIR}/release/reproducible.rpmmacros)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${reproducible_macros})
  file(READ ${reproducible_macros} CPACK_RPM_SPEC_MORE_DEFINE)
  string(APPEND CPACK_RPM_SPEC_MORE_DEFINE "%define packager ${TARMIQ_MAINTAINER}")
  # The packages' changelogs, made from CHANGELOG.md (release/changelog.py): Debian's installed
  # compressed beside the copyright file, the RPM's read by cpack.
  set(changelogs ${PROJECT_BINARY_DIR}/changelog ${PROJECT_BINARY_DIR}/rpm-changelog)
  set(changelog_inputs ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${CMAKE_CURRENT_LIST_DIR}/changelog.py
      ${CMAKE_CURRENT_LIST_DIR}/manifest.py ${CMAKE_CURRENT_LIST_DIR}/manifest.json)
  add_custom_command(OUTPUT ${changelogs} ${PROJECT_BINARY_DIR}/changelog.gz
                     COMMAND ${tarmiq_python} ${CMAKE_CURRENT_LIST_DIR}/changelog.py debian "${TARMIQ_MAINTAINER}"
                             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/changelog
                     COMMAND ${tarmiq_python} ${CMAKE_CURRENT_LIST_DIR}/changelog.py rpm "${TARMIQ_MAINTAINER}"
                             ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_BINARY_DIR}/rpm-changelog
                     COMMAND gzip -9n < ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
                     DEPENDS ${changelog_inputs} VERBATIM)
  add_custom_target(tarmiq_changelogs ALL DEPENDS ${changelogs} ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()
include(CPack)
