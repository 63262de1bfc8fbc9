# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# The per-package step, run by cpack once it has made its packages (CPACK_PACKAGE_FILES, still in
# its scratch folder). cpack dates the members of a Debian package's ar archive by
# SOURCE_DATE_EPOCH, but gives them modes from the umask (100664 under umask 002): each gets mode
# 644 here, in its 60-byte header (the mode at offset 40). Signs the RPMs when
# CPACK_TARMIQ_RPM_SIGN_COMMAND is set (release/packaging.cmake). Then copies the packages into
# the release folder (CPACK_TARMIQ_RELEASE_DIRECTORY), each a name the manifest lists. What is
# made of the whole folder (the SPDX document, the provenance, the sums and their signature) is
# release/finish_release.py's, run once after every package. The External generator's
# description of the package (the MSI's), which cpack always puts beside it, is no package: it
# stays behind.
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

# Only what the manifest lists for a package step goes into the release folder; a link of that
# name there is replaced, never written through.
execute_process(COMMAND ${CPACK_TARMIQ_PYTHON} ${CPACK_TARMIQ_SOURCE_DIR}/release/manifest.py packages
                OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" names "${names}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  cmake_path(GET package FILENAME name)
  if(NOT name IN_LIST names)
    message(FATAL_ERROR "cpack made ${name}, which release/manifest.json does not list")
  endif()
  file(REMOVE ${CPACK_TARMIQ_RELEASE_DIRECTORY}/${name})
endforeach()
file(MAKE_DIRECTORY ${CPACK_TARMIQ_RELEASE_DIRECTORY})
file(COPY ${CPACK_PACKAGE_FILES} DESTINATION ${CPACK_TARMIQ_RELEASE_DIRECTORY})
