# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Builds against Debian 11's C library (glibc 2.31) with this machine's compiler. A check after
# each link (check_glibc_versions.cmake) fails the build when a program needs a glibc symbol
# version above TARMIQ_GLIBC_CEILING, so the programs run on every Linux whose C library is that
# old. The sysroot is one the user names (TARMIQ_SYSROOT), which is only read; or else the one
# tools/make_sysroot.sh makes in build/sysroot of exactly the packages cmake/bullseye.lock pins
# (a few megabytes from the machine's Debian archive), made anew whenever the lock changes. The
# toolchain files include this file after setting tarmiq_architecture (Debian's name) and
# tarmiq_multiarch (the triplet); it sets CMAKE_SYSROOT.
set(TARMIQ_SYSROOT "" CACHE PATH
    "A sysroot of Debian 11's C library for ${tarmiq_architecture} of your own, only read; empty: made from cmake/bullseye.lock")
set(TARMIQ_GLIBC_CEILING 2.17 CACHE STRING "The newest glibc symbol version a program may need")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARMIQ_SYSROOT)
set(made_sysroot "${CMAKE_CURRENT_LIST_DIR}/../build/sysroot/bullseye-${tarmiq_architecture}")
cmake_path(NORMAL_PATH made_sysroot)
set(tarmiq_sysroot "${TARMIQ_SYSROOT}")
if(tarmiq_sysroot)
  cmake_path(ABSOLUTE_PATH tarmiq_sysroot NORMALIZE)
endif()
# A build folder configured before the lock named the made sysroot in TARMIQ_SYSROOT.
if(tarmiq_sysroot AND NOT tarmiq_sysroot STREQUAL made_sysroot)
  if(NOT EXISTS "${tarmiq_sysroot}/usr/include/stdio.h")
    message(FATAL_ERROR "TARMIQ_SYSROOT (${tarmiq_sysroot}) holds no C library headers (usr/include/stdio.h)")
  endif()
else()
  set(tarmiq_sysroot "${made_sysroot}")
  set(lock "${CMAKE_CURRENT_LIST_DIR}/bullseye.lock")
  file(SHA256 "${lock}" lock_hash)
  set(made "")
  if(EXISTS "${tarmiq_sysroot}/.tarmiq-sysroot" AND EXISTS "${tarmiq_sysroot}/.tarmiq-sysroot.files")
    file(STRINGS "${tarmiq_sysroot}/.tarmiq-sysroot" made LIMIT_COUNT 1)
  endif()
  if(made STREQUAL lock_hash)
    # Made from this lock: its contents must still be what was made, file by file.
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/make_sysroot.sh" --check "${tarmiq_sysroot}"
                    RESULT_VARIABLE status ERROR_VARIABLE why)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "${why}")
    endif()
  else()
    message(STATUS "Making the sysroot ${tarmiq_sysroot} from ${lock}")
    execute_process(COMMAND "${CMAKE_CURRENT_LIST_DIR}/../tools/make_sysroot.sh" ${tarmiq_architecture}
                            "${tarmiq_sysroot}" RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "tools/make_sysroot.sh could not make ${tarmiq_sysroot}; or point "
                          "TARMIQ_SYSROOT at a sysroot with Debian 11's libc6-dev")
    endif()
  endif()
endif()
set(CMAKE_SYSROOT "${tarmiq_sysroot}")

# The compiler searches its own installation's library folders before the sysroot's, and there
# it would find this machine's start-up files and C library: the sysroot's come first.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-B${tarmiq_sysroot}/usr/lib/${tarmiq_multiarch}/")
endforeach()

# A cross compiler searches its own target folder's headers, which hold this machine's cross C
# library, before the sysroot's. So each compiler's header folders are given anew, in its own
# order, leaving out every folder outside the sysroot that holds a C library (its stdio.h).
foreach(language C CXX)
  set(source_language c)
  if(language STREQUAL CXX)
    set(source_language c++)
  endif()
  execute_process(COMMAND ${CMAKE_${language}_COMPILER} --sysroot=${tarmiq_sysroot} -E -v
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
    cmake_path(IS_PREFIX tarmiq_sysroot "${folder}" inside)
    if(inside OR NOT EXISTS "${folder}/stdio.h")
      list(APPEND flags "-isystem ${folder}")
    endif()
  endforeach()
  list(JOIN flags " " CMAKE_${language}_FLAGS_INIT)
endforeach()
