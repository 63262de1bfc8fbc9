# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Cross-compiles for 64-bit ARM Linux with Debian's aarch64 toolchain against Debian 11's C
# library (old_glibc.cmake); its programs run here under qemu-user with that library.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(tarmiq_architecture arm64)
set(tarmiq_multiarch aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/old_glibc.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L ${CMAKE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH ${CMAKE_SYSROOT})
