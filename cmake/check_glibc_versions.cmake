# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Fails when PROGRAM needs a glibc symbol version newer than CEILING, as OBJDUMP's table of its
# dynamic symbols lists them; prints the newest it needs otherwise.
# Usage: cmake -DOBJDUMP=... -DPROGRAM=... -DCEILING=2.17 -P check_glibc_versions.cmake
execute_process(COMMAND ${OBJDUMP} -T ${PROGRAM} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT symbols MATCHES "GLIBC_")
  message(FATAL_ERROR "could not read the versions of ${PROGRAM}'s C library symbols")
endif()
string(REGEX MATCHALL "GLIBC_[0-9.]+\\)?[ \t]+[^\n]+" needed "${symbols}")
set(newest 0)
set(over)
foreach(entry IN LISTS needed)
  string(REGEX MATCH "^GLIBC_([0-9.]+)\\)?[ \t]+(.+)$" entry "${entry}")
  if(CMAKE_MATCH_1 VERSION_GREATER CEILING)
    list(APPEND over "${CMAKE_MATCH_2}@GLIBC_${CMAKE_MATCH_1}")
  endif()
  if(CMAKE_MATCH_1 VERSION_GREATER newest)
    set(newest ${CMAKE_MATCH_1})
  endif()
endforeach()
if(over)
  list(JOIN over ", " over)
  message(FATAL_ERROR "${PROGRAM} needs glibc newer than ${CEILING}: ${over}")
endif()
message(STATUS "${PROGRAM} needs glibc ${newest} at most")
