# Run by cpack (its External generator) once it has installed the project into
# its staging directory: makes the packages of that tree, each in one step and
# the same bytes whoever makes it, wherever, under any umask. On Linux a .deb
# (dpkg-deb, as Debian's own tools make one) and a .tar.gz; for Windows a zip.
# In each, the entries are sorted by name, owned by root, dated with
# CPACK_ROWSHARE_DATE and made 0755 (directories and programs) or 0644.
set(date "${CPACK_ROWSHARE_DATE}")
set(stage "${CPACK_TEMPORARY_DIRECTORY}")
set(out "${CPACK_TOPLEVEL_DIRECTORY}")
get_filename_component(top "${stage}" NAME)

# run COMMAND...: runs it, and ends cpack with what it said where it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE said)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}): ${said}")
  endif()
endfunction()

# normalise TREE: the modes and dates that a package's entries get, whatever
# the umask and whenever the files were made.
function(normalise tree)
  run(chmod -R u+rw,go=rX "${tree}")
  run(find "${tree}" -exec touch -h "--date=@${date}" {} +)
endfunction()

# The .tar.gz: the staged tree under its top directory, which is an entry of
# its own before what it holds; no time stamp in the compression.
function(make_tar_gz)
  normalise("${stage}")
  set(tar_gz "${out}/${top}.tar.gz")
  execute_process(COMMAND tar -C "${out}" --sort=name --format=gnu --owner=0 --group=0
                          --numeric-owner "--mtime=@${date}" -cf - "${top}"
                  COMMAND gzip -9n
                  OUTPUT_FILE "${tar_gz}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${tar_gz} could not be made (status ${status})")
  endif()
  set(made "${made};${tar_gz}" PARENT_SCOPE)
endfunction()

# installed_size TREE VARIABLE: the Installed-Size of TREE in KiB, as its files
# give it (each file's size rounded up, and 1 KiB for every other entry), so
# that a tree on a tmpfs gives the same figure as one on ext4.
function(installed_size tree variable)
  file(GLOB_RECURSE entries LIST_DIRECTORIES true "${tree}/*")
  set(kib 0)
  foreach(entry ${entries})
    if(IS_DIRECTORY "${entry}" OR IS_SYMLINK "${entry}")
      math(EXPR kib "${kib} + 1")
    else()
      file(SIZE "${entry}" bytes)
      math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
    endif()
  endforeach()
  set(${variable} ${kib} PARENT_SCOPE)
endfunction()

# shared_library_depends PROGRAM VARIABLE: the Depends field of PROGRAM's
# shared libraries, read off it by dpkg-shlibdeps, which asks for a
# debian/control of its own where it runs.
function(shared_library_depends program variable)
  set(scan "${out}/shlibdeps")
  file(REMOVE_RECURSE "${scan}")
  file(WRITE "${scan}/debian/control" "Source: rowshare\n\nPackage: rowshare\nArchitecture: any\n")
  execute_process(COMMAND dpkg-shlibdeps -O "-e${program}" WORKING_DIRECTORY "${scan}"
                  OUTPUT_VARIABLE said RESULT_VARIABLE status ERROR_VARIABLE errors)
  file(REMOVE_RECURSE "${scan}")
  if(NOT status EQUAL 0 OR NOT said MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps could not read ${program} (${status}): ${errors}")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

# The .deb: the staged tree under /usr, without the licence file, which the
# copyright file carries as Debian asks; its control file and the md5sums of
# its files; built by dpkg-deb with every entry owned by root.
function(make_deb)
  set(root "${out}/deb-root")
  file(REMOVE_RECURSE "${root}")
  file(MAKE_DIRECTORY "${root}/DEBIAN")
  file(COPY "${stage}/" DESTINATION "${root}/usr" PATTERN LICENSE EXCLUDE)
  shared_library_depends("${root}/usr/bin/rowshare" depends)
  installed_size("${root}/usr" kib)
  math(EXPR kib "${kib} + 1") # the /usr directory itself
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE architecture
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  string(REGEX REPLACE "\n$" "" summary "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}")
  string(REGEX REPLACE "\n+$" "" description "${CPACK_PACKAGE_DESCRIPTION}")
  string(REPLACE "\n" "\n " description "${description}")
  file(WRITE "${root}/DEBIAN/control"
       "Package: ${CPACK_PACKAGE_NAME}\n"
       "Version: ${CPACK_PACKAGE_VERSION}\n"
       "Architecture: ${architecture}\n"
       "Maintainer: ${CPACK_PACKAGE_CONTACT}\n"
       "Installed-Size: ${kib}\n"
       "Depends: ${depends}\n"
       "Section: ${CPACK_DEBIAN_PACKAGE_SECTION}\n"
       "Priority: ${CPACK_DEBIAN_PACKAGE_PRIORITY}\n"
       "Description: ${summary}\n ${description}\n")
  file(GLOB_RECURSE files RELATIVE "${root}" "${root}/usr/*")
  list(SORT files)
  execute_process(COMMAND md5sum ${files} WORKING_DIRECTORY "${root}"
                  OUTPUT_FILE "${root}/DEBIAN/md5sums" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the md5sums of the .deb could not be made (status ${status})")
  endif()
  normalise("${root}")
  set(deb "${out}/${CPACK_PACKAGE_NAME}_${CPACK_PACKAGE_VERSION}_${architecture}.deb")
  run(${CMAKE_COMMAND} -E env "SOURCE_DATE_EPOCH=${date}"
      dpkg-deb --root-owner-group -Zgzip -z9 --build "${root}" "${deb}")
  file(REMOVE_RECURSE "${root}")
  set(made "${made};${deb}" PARENT_SCOPE)
endfunction()

# The zip: its files (no directory entries) in name order, with no owner and
# no extra times; each entry's one date is its file's time, which zip takes
# in local time: TZ is UTC for it.
function(make_zip)
  normalise("${stage}")
  file(GLOB_RECURSE entries RELATIVE "${out}" "${stage}/*")
  list(SORT entries)
  set(zip "${out}/${top}.zip")
  file(REMOVE "${zip}")
  if(CPACK_ROWSHARE_ZIP)
    set(zip_command ${CMAKE_COMMAND} -E env TZ=UTC0 "${CPACK_ROWSHARE_ZIP}" -X -D -9 -q "${zip}")
  else()
    # cmake's own zip keeps the owner of each file: another user's zip differs.
    message(WARNING "zip was not found: the zip holds its files' owner, and is not the same "
                    "bytes for every user (apt-get install zip)")
    set(zip_command ${CMAKE_COMMAND} -E tar cf "${zip}" --format=zip "--mtime=@${date}")
  endif()
  execute_process(COMMAND ${zip_command} ${entries} WORKING_DIRECTORY "${out}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${zip} could not be made (status ${status})")
  endif()
  set(made "${made};${zip}" PARENT_SCOPE)
endfunction()

set(made)
if(CPACK_ROWSHARE_PACKAGES STREQUAL "zip")
  make_zip()
else()
  make_tar_gz()
  make_deb()
endif()
list(REMOVE_ITEM made "")
set(CPACK_EXTERNAL_BUILT_PACKAGES ${made})
