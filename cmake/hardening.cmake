# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Hardening as the distributions build their packages (dpkg-buildflags with hardening=+all, and
# Fedora's and Ubuntu's defaults), in every configuration: immediate binding included, so that
# the whole table of the C library's functions is read-only once the program starts.
set(tarmiq_compiled $<COMPILE_LANGUAGE:C,CXX>)
add_compile_options("$<${tarmiq_compiled}:-Wformat;-Werror=format-security>")

if(WIN32)
  # No stack protector and no fortified calls: MinGW's runtime for both (libssp) seeds its
  # canary through ADVAPI32.DLL, a DLL the program does not otherwise load on every run. Stack
  # clash protection is Windows' own (every frame over a page is probed), and control-flow
  # protection is Linux's CET marking, which Windows does not read.
  # ASLR (with 64-bit entropy on x86_64) and DEP; no time stamp, so a build is reproducible;
  # terminal-server aware, so login scripts on a terminal server run it without shims.
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp -Wl,--tsaware)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    add_link_options(-Wl,--high-entropy-va)
  endif()
else()
  add_compile_options(
    "$<${tarmiq_compiled}:-fstack-protector-strong>"
    # Fortified calls need the optimizer; the Debug build (sanitizers) goes without.
    "$<$<AND:${tarmiq_compiled},$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|i.86)$")
    add_compile_options("$<${tarmiq_compiled}:-fstack-clash-protection;-fcf-protection>")
  endif()
endif()
