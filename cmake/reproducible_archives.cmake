# Run by cpack once it has made each package (CPACK_POST_BUILD_SCRIPTS), so
# that the packages of one tree are the same bytes whoever makes them, under
# any umask.
#
# The .deb is sorted, owned by root and dated by cpack itself, but its three
# ar members keep the mode that the umask gave the files cpack made: each gets
# 0644, as dpkg-deb gives them. The .tar.gz and the zip are made again from
# the staging directory, because cpack puts their entries in the order the
# file system lists them and gives them the owner of whoever runs it; made
# again, their entries are sorted by name, owned by root (uid and gid 0, as in
# the .deb), dated SOURCE_DATE_EPOCH (set by cpack_generators.cmake), with no
# time stamp in the compression.
set(date "$ENV{SOURCE_DATE_EPOCH}")
get_filename_component(top "${CPACK_TEMPORARY_DIRECTORY}" NAME)
set(status 0)
if(CPACK_GENERATOR STREQUAL "DEB")
  # An ar archive: "!<arch>\n", then each member's 60-byte header (its mode,
  # in octal, 8 bytes at offset 40; its size, 10 bytes at 48) and its bytes,
  # padded to an even length.
  set(package "${CPACK_PACKAGE_FILES}")
  file(SIZE "${package}" size)
  set(offset 8)
  while(offset LESS size AND status EQUAL 0)
    file(READ "${package}" header OFFSET ${offset} LIMIT 60)
    string(SUBSTRING "${header}" 48 10 member_size)
    string(STRIP "${member_size}" member_size)
    if(NOT member_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${package}: no ar member header at byte ${offset}")
    endif()
    math(EXPR mode_at "${offset} + 40")
    execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
                            sh "${package}" ${mode_at}
                    RESULT_VARIABLE status)
    math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
  endwhile()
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
