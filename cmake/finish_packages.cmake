# Run by cpack once it has made its packages (CPACK_PACKAGE_FILES, still in its scratch folder).
# cpack dates the members of a Debian package's ar archive by SOURCE_DATE_EPOCH, but gives them
# modes from the umask (100664 under umask 002): each gets mode 644 here, in its 60-byte header
# (the mode at offset 40). Then writes the packages' SHA-256 sums, in sha256sum's format, into
# SHA256SUMS in the folder the packages go to, keeping the lines of other packages there.
# The External generator's description of the package (the MSI's), which cpack always puts
# beside it, is no package: it gets no sum.
list(FILTER CPACK_PACKAGE_FILES EXCLUDE REGEX "\\.json$")

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    file(SIZE ${package} size)
    set(offset 8)  # after "!<arch>\n"
    while(offset LESS size)
      file(READ ${package} header OFFSET ${offset} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 member_size)
      string(STRIP "${member_size}" member_size)
      math(EXPR mode "${offset} + 40")
      execute_process(
        COMMAND sh -c [[printf '%-8s' 100644 | dd of="$1" bs=1 seek="$2" conv=notrunc status=none]]
                sh ${package} ${mode}
        COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
  endif()
endforeach()

set(sums ${CPACK_PACKAGE_DIRECTORY}/SHA256SUMS)
set(lines "")
if(EXISTS ${sums})
  file(STRINGS ${sums} lines)
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  get_filename_component(name ${package} NAME)
  string(REGEX REPLACE "([][+.*()^$?|\\])" "\\\\\\1" pattern "${name}")
  list(FILTER lines EXCLUDE REGEX "  ${pattern}$")
  file(SHA256 ${package} sum)
  list(APPEND lines "${sum}  ${name}")
endforeach()
list(SORT lines)
list(JOIN lines "\n" text)
file(WRITE ${sums} "${text}\n")
