# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Builds against Debian 11's C library (glibc 2.31) with this machine's compiler. A check after
# each link (check_glibc_versions.cmake) fails the build when a program needs a glibc symbol
# version above TARMIQ_GLIBC_CEILING, so the programs run on every Linux whose C library is that
# old. The sysroot is made once by tools/make_sysroot.sh (a few megabytes from the machine's
# Debian archive) unless TARMIQ_SYSROOT names one made already. The toolchain files include this
# file after setting tarmiq_architecture (Debian's name) and tarmiq_multiarch (the triplet).
set(TARMIQ_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/bullseye-${tarmiq_architecture}" CACHE PATH
    "Debian 11's C library for ${tarmiq_architecture}, as tools/make_sysroot.sh makes it")
set(TARMIQ_GLIBC_CEILING 2.17 CACHE STRING "The newest glibc symbol version a program may need")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARMIQ_SYSROOT)
cmake_path(ABSOLUTE_PATH TARMIQ_SYSROOT NORMALIZE)
if(NOT EXISTS "${TARMIQ_SYSROOT}/packages")
  message(STATUS "Making the sysroot ${TARMIQ_SYSROOT}")
  execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/make_sysroot.sh" ${tarmiq_architecture}
                          "${TARMIQ_SYSROOT}" RESULT_VARIABLE made)
  if(NOT made EQUAL 0)
    message(FATAL_ERROR "tools/make_sysroot.sh could not make ${TARMIQ_SYSROOT}; make it by hand, "
                        "or point TARMIQ_SYSROOT at a sysroot with Debian 11's libc6-dev")
  endif()
endif()
set(CMAKE_SYSROOT "${TARMIQ_SYSROOT}")

# The compiler searches its own installation's library folders before the sysroot's, and there
# it would find this machine's start-up files and C library: the sysroot's come first.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B${TARMIQ_SYSROOT}/usr/lib/${tarmiq_multiarch}/")
endforeach()

# A cross compiler searches its own target folder's headers, which hold this machine's cross C
# library, before the sysroot's. So each compiler's header folders are given anew, in its own
# order, leaving out every folder outside the sysroot that holds a C library (its stdio.h).
foreach(language C CXX)
  set(source_language c)
  if(language STREQUAL CXX)
    set(source_language c++)
  endif()
  execute_process(COMMAND ${CMAKE_${language}_COMPILER} --sysroot=${TARMIQ_SYSROOT} -E -v
                          -x ${source_language} /dev/null
                  ERROR_VARIABLE search OUTPUT_QUIET RESULT_VARIABLE searched)
  if(NOT searched EQUAL 0 OR NOT search MATCHES "<\\.\\.\\.> search starts here:\n(.*)\nEnd of search list")
    message(FATAL_ERROR "${CMAKE_${language}_COMPILER} does not list its header folders:\n${search}")
  endif()
  string(REPLACE "\n" ";" search "${CMAKE_MATCH_1}")
  set(flags -nostdinc)
  foreach(folder IN LISTS search)
    string(STRIP "${folder}" folder)
    cmake_path(NORMAL_PATH folder)
    cmake_path(IS_PREFIX TARMIQ_SYSROOT "${folder}" inside)
    if(inside OR NOT EXISTS "${folder}/stdio.h")
      list(APPEND flags "-isystem ${folder}")
    endif()
  endforeach()
  list(JOIN flags " " CMAKE_${language}_FLAGS_INIT)
endforeach()
