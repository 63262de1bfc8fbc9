# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# cpack runs this on its staging folder before it packs it: every file and folder there gets
# the time SOURCE_DATE_EPOCH, links not followed, and a fixed mode: 0755 for folders and
# programs, 0644 for every other file. rpm only lowers a later time to that epoch, so a file
# that was checked out before the last commit would keep its own time and make the package
# differ from a fresh clone's; and cpack makes the folders above the installed ones (usr/,
# usr/share/) by the umask, which a packager's 077 would carry into every machine's /usr.
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -mindepth 1
                        "(" -type d -exec chmod 0755 {} + ")" -o "(" -type f -perm -u+x -exec chmod 0755 {} + ")"
                        -o "(" -type f -exec chmod 0644 {} + ")"
                RESULT_VARIABLE modes_status)
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h "--date=@$ENV{SOURCE_DATE_EPOCH}" {} +
                RESULT_VARIABLE times_status)
if(NOT modes_status EQUAL 0 OR NOT times_status EQUAL 0)
  message(FATAL_ERROR "could not settle the modes and times of the files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
