# Run by cpack once it has made its packages (CPACK_PACKAGE_FILES, still in its scratch folder).
# Gives the members of a Debian package's ar archive, which cpack dates with the time it writes
# them and gives modes from the umask, the date SOURCE_DATE_EPOCH like everything inside them
# and mode 644; then writes the packages' SHA-256
# sums, in sha256sum's format, into SHA256SUMS in the folder the packages go to, keeping the
# lines of other packages there.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.deb$")
    file(SIZE ${package} size)
    set(offset 8)  # after "!<arch>\n"; each member has a 60-byte header: mtime at 16, mode at 40
    while(offset LESS size)
      file(READ ${package} header OFFSET ${offset} LIMIT 60)
      string(SUBSTRING "${header}" 48 10 member_size)
      string(STRIP "${member_size}" member_size)
      math(EXPR mtime "${offset} + 16")
      math(EXPR mode "${offset} + 40")
      execute_process(
        COMMAND sh -c [[printf '%-12s' "$1" | dd of="$3" bs=1 seek="$4" conv=notrunc status=none &&
                        printf '%-8s' "$2" | dd of="$3" bs=1 seek="$5" conv=notrunc status=none]]
                sh $ENV{SOURCE_DATE_EPOCH} 100644 ${package} ${mtime} ${mode}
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
