# SPDX-FileCopyrightText: 2026 The tarmiq developers
#
# SPDX-License-Identifier: MIT

# Signing with an organisation's own code-signing certificate, opt-in: when TARMIQ_SIGN_CERT is
# set, TARMIQ_SIGN_COMMAND is the command that signs the file named after it (release/sign.sh),
# run on the program right after linking and on each Windows Installer package. Only paths and
# a key's PKCS#11 URI are kept here: the key stays in its file or module, and its password or
# PIN in its file, out of the cache, the logs and every command line.
set(TARMIQ_SIGN_CERT "" CACHE FILEPATH
    "Sign the Windows program and installers with this PKCS#12 file or PEM certificate chain")
set(TARMIQ_SIGN_KEY "" CACHE STRING
    "The PEM private key's file, or a PKCS#11 URI (pkcs11:token=...;object=...), when TARMIQ_SIGN_CERT is PEM")
set(TARMIQ_SIGN_PKCS11_MODULE "" CACHE FILEPATH "The PKCS#11 module's library, for a key in a module")
set(TARMIQ_SIGN_PASSWORD_FILE "" CACHE FILEPATH "A file that holds the key's password, or the module's PIN")
set(TARMIQ_SIGN_TIMESTAMP_URL "" CACHE STRING "An RFC 3161 time-stamp service, if any")

set(TARMIQ_SIGN_COMMAND "")
if(TARMIQ_SIGN_CERT)
  set(TARMIQ_SIGN_COMMAND sh ${PROJECT_SOURCE_DIR}/release/sign.sh --certificate ${TARMIQ_SIGN_CERT}
      --epoch ${TARMIQ_RELEASE_EPOCH})
  if(TARMIQ_SIGN_KEY)
    list(APPEND TARMIQ_SIGN_COMMAND --key ${TARMIQ_SIGN_KEY})
  endif()
  if(TARMIQ_SIGN_PKCS11_MODULE)
    list(APPEND TARMIQ_SIGN_COMMAND --pkcs11-module ${TARMIQ_SIGN_PKCS11_MODULE})
  endif()
  if(TARMIQ_SIGN_PASSWORD_FILE)
    list(APPEND TARMIQ_SIGN_COMMAND --password-file ${TARMIQ_SIGN_PASSWORD_FILE})
  endif()
  if(TARMIQ_SIGN_TIMESTAMP_URL)
    list(APPEND TARMIQ_SIGN_COMMAND --timestamp-url ${TARMIQ_SIGN_TIMESTAMP_URL})
  endif()
endif()
