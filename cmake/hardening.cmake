# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Hardening as the distributions build their packages (dpkg-buildflags with hardening=+all, and
# Fedora's and Ubuntu's defaults), in every configuration: immediate binding included, so that
# the whole table of the C library's functions is read-only once the program starts.
set(tarmiq_compiled $<COMPILE_LANGUAGE:C,CXX>)
add_compile_options("$<${tarmiq_compiled}:-Wformat;-Werror=format-security>")

if(WIN32)
  # The stack protector and fortified calls, as on Linux, from MinGW's libssp linked in whole
  # (-static: no libssp-0.dll to find beside the program), whose canary is seeded once at start
  # from CryptGenRandom (ADVAPI32.DLL, a KnownDLL, loaded from the system folder alone). Stack
  # clash protection is Windows' own (every frame over a page is probed); control-flow guard and
  # CET shadow-stack compatibility are marks that MinGW's GCC and linker cannot give.
  add_compile_options(
    "$<${tarmiq_compiled}:-fstack-protector-strong>"
    "$<$<AND:${tarmiq_compiled},$<CONFIG:Release,RelWithDebInfo,MinSizeRel>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-fstack-protector-strong -static)
  # ASLR (with 64-bit entropy on x86_64) and DEP; no time stamp, so a build is reproducible;
  # terminal-server aware, so login scripts on a terminal server run it without shims.
  add_link_options(-Wl,--dynamicbase -Wl,--nxcompat -Wl,--no-insert-timestamp -Wl,--tsaware)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    add_link_options(-Wl,--high-entropy-va)
  else()
    # No exception handler of its own: the code never registers one on the SEH chain (fs:[0];
    # the PE check holds it to that), so the loader may refuse any, as SafeSEH would.
    add_link_options(-Wl,--no-seh)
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
