# Run by cpack once it has made each package (CPACK_POST_BUILD_SCRIPTS), so
# that the packages of one tree are the same bytes whoever makes them, under
# any umask.
#
# The .deb is sorted, owned by root and dated by cpack itself, but its three
# ar members keep the mode that the umask gave the files cpack made, and its
# Installed-Size counts each directory's size on disk: its ar members are
# written again, 0644 as dpkg-deb gives them, with the size that the files
# give (rewrite_deb.sh). The .tar.gz and the zip are made again from
# the staging directory, because cpack puts their entries in the order the
# file system lists them and gives them the owner of whoever runs it; made
# again, their entries are sorted by name, owned by root (uid and gid 0, as in
# the .deb), dated SOURCE_DATE_EPOCH (set by cpack_generators.cmake), with no
# time stamp in the compression.
set(date "$ENV{SOURCE_DATE_EPOCH}")
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(status 0)
if(CPACK_GENERATOR STREQUAL "DEB")
  execute_process(COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/rewrite_deb.sh" "${CPACK_PACKAGE_FILES}"
                          ${date}
                  RESULT_VARIABLE status)
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  # The top directory is an entry of its own, before what it holds.
  execute_process(COMMAND tar -C "${CPACK_TOPLEVEL_DIRECTORY}" --sort=name --format=gnu
                          --owner=0 --group=0 --numeric-owner "--mtime=@${date}" -cf - "${top}"
                  COMMAND gzip -9n
                  OUTPUT_FILE "${CPACK_PACKAGE_FILES}" RESULT_VARIABLE status)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  if(NOT ROWSHARE_ZIP)
    message(WARNING "zip was not found: the zip is left as cpack made it, which is not "
                    "reproducible (apt-get install zip)")
    return()
  endif()
  # zip -X stores no owner and no extra times; the one date of each entry is
  # its file's time, in UTC (cpack_generators.cmake sets TZ).
  file(GLOB_RECURSE entries RELATIVE "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_TEMPORARY_DIRECTORY}/*")
  list(SORT entries)
  execute_process(COMMAND touch -h "--date=@${date}" ${entries}
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}")
  file(REMOVE "${CPACK_PACKAGE_FILES}")
  execute_process(COMMAND "${ROWSHARE_ZIP}" -X -D -9 -q "${CPACK_PACKAGE_FILES}" ${entries}
                  WORKING_DIRECTORY "${CPACK_TOPLEVEL_DIRECTORY}" RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${CPACK_PACKAGE_FILES} could not be made again (status ${status})")
endif()
