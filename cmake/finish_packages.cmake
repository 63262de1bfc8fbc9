# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Run by cpack once it has made its packages (CPACK_PACKAGE_FILES, still in its scratch folder).
# Signs the RPMs when CPACK_TARMIQ_RPM_SIGN_COMMAND is set (cmake/packaging.cmake).
# cpack dates the members of a Debian package's ar archive by SOURCE_DATE_EPOCH, but gives them
# modes from the umask (100664 under umask 002): each gets mode 644 here, in its 60-byte header
# (the mode at offset 40). Then copies the packages into the release folder
# (CPACK_TARMIQ_RELEASE_DIRECTORY), refusing a folder that holds anything else, writes the
# release's provenance there, and writes SHA256SUMS anew, in sha256sum's format, over exactly
# the packages and documents the folder holds, and signs it when CPACK_TARMIQ_RELEASE_SIGN_COMMAND
# is set (SHA256SUMS.asc, with the public key as tarmiq.asc). The External generator's description of the
# package (the MSI's), which cpack always puts beside it, is no package: it stays behind.
list(FILTER CPACK_PACKAGE_FILES EXCLUDE REGEX "\\.json$")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    file(SIZE ${package} size)
    set(offset 8)  # after "!<arch>\n"
    while(offset LESS size)
      file(READ ${package} header OFFSET ${offset} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 member_size)
      string(STRIP "${member_size}" member_size)
      math(EXPR mode "${offset} + 40")
      execute_process(
        COMMAND sh -c [[printf '%-8s' 100644 | dd of="$1" bs=1 seek="$2" conv=notrunc status=none]]
                sh ${package} ${mode}
        COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
  endif()
endforeach()

set(rpms ${CPACK_PACKAGE_FILES})
list(FILTER rpms INCLUDE REGEX "\\.rpm$")
if(CPACK_TARMIQ_RPM_SIGN_COMMAND AND rpms)
  execute_process(COMMAND ${CPACK_TARMIQ_RPM_SIGN_COMMAND} ${rpms} COMMAND_ERROR_IS_FATAL ANY)
endif()

file(MAKE_DIRECTORY ${CPACK_TARMIQ_RELEASE_DIRECTORY})
file(COPY ${CPACK_PACKAGE_FILES} DESTINATION ${CPACK_TARMIQ_RELEASE_DIRECTORY})

# The SPDX document of the sources: every file with its licence, copyright and checksum. reuse
# names it by a random UUID and dates it now; here it is named by its own contents and dated by
# SOURCE_DATE_EPOCH, so that the same sources give the same document.
set(spdx ${CPACK_TARMIQ_RELEASE_DIRECTORY}/${CPACK_TARMIQ_RELEASE_NAME}.spdx)
if(CPACK_TARMIQ_REUSE)
  execute_process(COMMAND ${CPACK_TARMIQ_REUSE} --root ${CPACK_TARMIQ_SOURCE_DIR} spdx
                  OUTPUT_VARIABLE document COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "\n(DocumentNamespace|DocumentName|Created):[^\n]*" "" document "${document}")
  string(SHA256 name "${document}")
  string(TIMESTAMP created "%Y-%m-%dT%H:%M:%SZ" UTC)
  # reuse names the document after the folder the sources are in: here, after the release.
  set(document_id "SPDXID: SPDXRef-DOCUMENT\n")
  string(REPLACE "${document_id}" "${document_id}DocumentNamespace: https://tarmiq.invalid/spdxdocs/${name}
DocumentName: ${CPACK_TARMIQ_RELEASE_NAME}\n" document "${document}")
  string(REGEX REPLACE "\n(Creator: Tool:[^\n]*)" "\n\\1\nCreated: ${created}" document "${document}")
  file(WRITE ${spdx} "${document}")
else()
  message(WARNING "reuse is not installed: the release folder gets no SPDX document of the sources")
endif()
file(GLOB packages LIST_DIRECTORIES true RELATIVE ${CPACK_TARMIQ_RELEASE_DIRECTORY}
     ${CPACK_TARMIQ_RELEASE_DIRECTORY}/*)
# The sums' own signature and the public key are checked by the key's fingerprint, not by sums.
list(REMOVE_ITEM packages SHA256SUMS SHA256SUMS.asc tarmiq.asc)
# The sums cover what the package steps make, and nothing left there by anyone else: a folder
# that holds another file is refused, never summed.
string(REPLACE "." "\\." version "${CPACK_PACKAGE_VERSION}")
foreach(name IN LISTS packages)
  if(NOT name MATCHES "^(tarmiq_${version}_(amd64|arm64)\\.deb|tarmiq-apt-source_${version}_all\\.deb|tarmiq-release-${version}-1\\.noarch\\.rpm|tarmiq-${version}-1\\.(x86_64|aarch64)\\.rpm|TARMIQ-${version}-win(32|64)\\.(zip|msi)|tarmiq-${version}\\.(spdx|intoto\\.json))$"
     OR IS_SYMLINK ${CPACK_TARMIQ_RELEASE_DIRECTORY}/${name} OR IS_DIRECTORY ${CPACK_TARMIQ_RELEASE_DIRECTORY}/${name})
    file(REMOVE ${CPACK_TARMIQ_RELEASE_DIRECTORY}/SHA256SUMS ${CPACK_TARMIQ_RELEASE_DIRECTORY}/SHA256SUMS.asc)
    message(FATAL_ERROR "the release folder ${CPACK_TARMIQ_RELEASE_DIRECTORY} holds ${name}, which no package step "
                        "makes: it is not summed, nor is anything else; release into a folder of the packages alone")
  endif()
endforeach()
# The provenance of everything the folder holds (tools/make_provenance.py), which the sums
# then cover too.
execute_process(COMMAND ${CPACK_TARMIQ_PYTHON} ${CPACK_TARMIQ_SOURCE_DIR}/tools/make_provenance.py
                        --source ${CPACK_TARMIQ_SOURCE_DIR}
                        --output ${CPACK_TARMIQ_RELEASE_DIRECTORY}/${CPACK_TARMIQ_RELEASE_NAME}.intoto.json
                        ${CPACK_TARMIQ_RELEASE_DIRECTORY}
                COMMAND_ERROR_IS_FATAL ANY)
list(APPEND packages ${CPACK_TARMIQ_RELEASE_NAME}.intoto.json)
list(REMOVE_DUPLICATES packages)
list(SORT packages)
set(text "")
foreach(name IN LISTS packages)
  file(SHA256 ${CPACK_TARMIQ_RELEASE_DIRECTORY}/${name} sum)
  string(APPEND text "${sum}  ${name}\n")
endforeach()
file(WRITE ${CPACK_TARMIQ_RELEASE_DIRECTORY}/SHA256SUMS "${text}")
# Signed with the organisation's OpenPGP key when given; a signature of earlier sums would not
# hold for these, and goes, with the key that made it.
file(REMOVE ${CPACK_TARMIQ_RELEASE_DIRECTORY}/SHA256SUMS.asc ${CPACK_TARMIQ_RELEASE_DIRECTORY}/tarmiq.asc)
if(CPACK_TARMIQ_RELEASE_SIGN_COMMAND)
  execute_process(COMMAND ${CPACK_TARMIQ_RELEASE_SIGN_COMMAND} ${CPACK_TARMIQ_RELEASE_DIRECTORY}
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
