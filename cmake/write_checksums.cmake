# Run by cpack once it has made its packages (CPACK_PACKAGE_FILES, still in its scratch folder):
# writes their SHA-256 sums, in sha256sum's format, into SHA256SUMS in the folder the packages
# go to, keeping the lines of other packages there.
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
