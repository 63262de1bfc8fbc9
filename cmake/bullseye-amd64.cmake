# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Builds for x86_64 Linux with Debian's compiler against Debian 11's C library (old_glibc.cmake).
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(tarmiq_architecture amd64)
set(tarmiq_multiarch x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/old_glibc.cmake)
