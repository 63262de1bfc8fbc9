# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Run by cpack's External generator once it has installed the program into its staging folder:
# makes the Windows Installer package of it (release/make_msi.py), signs it when the build signs,
# and hands it back to cpack, which puts it beside the zips.
set(package ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
execute_process(
  COMMAND ${CPACK_TARMIQ_PYTHON} ${CPACK_TARMIQ_SOURCE_DIR}/release/make_msi.py
          --architecture ${CPACK_TARMIQ_MSI_ARCHITECTURE} --version ${CPACK_PACKAGE_VERSION}
          --files ${CPACK_TEMPORARY_DIRECTORY} --icon ${CPACK_TARMIQ_SOURCE_DIR}/res/tarmiq.ico
          --epoch ${CPACK_TARMIQ_RELEASE_EPOCH} --output ${package}
  COMMAND_ERROR_IS_FATAL ANY)
if(CPACK_TARMIQ_SIGN_COMMAND)
  execute_process(COMMAND ${CPACK_TARMIQ_SIGN_COMMAND} ${package} COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_EXTERNAL_BUILT_PACKAGES ${package})
