# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# cpack runs this on its staging folder before it packs it: every file and folder there gets
# the time SOURCE_DATE_EPOCH, links not followed. rpm only lowers a later time to that epoch,
# so a file that was checked out before the last commit would keep its own time and make the
# package differ from a fresh clone's.
execute_process(COMMAND find "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" -exec touch -h "--date=@$ENV{SOURCE_DATE_EPOCH}" {} +
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not date the files in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
