# What is installed, and the packages made of it by cpack: a .deb and a .tar.gz
# on Linux, a .zip for Windows, each made by cmake/make_packages.cmake.
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)
find_program(GROFF groff)
set(ROWSHARE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/rowshare)
# The manual page and the Debian changelog carry the version of project().
set(ROWSHARE_MANUAL ${PROJECT_BINARY_DIR}/rowshare.1)
configure_file(${PROJECT_SOURCE_DIR}/man/rowshare.1.in ${ROWSHARE_MANUAL} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
# The date of the build: SOURCE_DATE_EPOCH when it is set, or else the time of
# the last commit, or else, outside git, a fixed date (this version's changelog
# entry). Every compiler and linker run has it in its environment (mingw's
# linker stamps the .exe with it in place of the time of the link) and every
# entry of every package is dated with it: the packages of one commit are the
# same bytes from any clone, at any time.
set(ROWSHARE_FALLBACK_DATE 1798027200) # Wed, 23 Dec 2026 12:00:00 +0000
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ROWSHARE_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  find_program(GIT git)
  if(GIT AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT} -C ${PROJECT_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE ROWSHARE_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
    # A new commit, or another one checked out, configures the build again.
    if(EXISTS ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${PROJECT_SOURCE_DIR}/.git/logs/HEAD)
    endif()
  endif()
  if(NOT ROWSHARE_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    set(ROWSHARE_SOURCE_DATE_EPOCH ${ROWSHARE_FALLBACK_DATE})
  endif()
endif()
set_property(GLOBAL PROPERTY RULE_LAUNCH_COMPILE
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ROWSHARE_SOURCE_DATE_EPOCH}")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK
             "${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${ROWSHARE_SOURCE_DATE_EPOCH}")

# Directories made by the install are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# gzip -9n: the most compression, and no name or time stamp in the file, so
# that the same sources give the same package.
function(rowshare_gzip source output)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${GZIP} -9n -c ${source} > ${output}
                     DEPENDS ${source} VERBATIM)
endfunction()

if(WIN32)
  # The zip: the program, the README, the licence and the manual as plain text.
  # The text files have CR LF line ends, as Windows editors expect.
  install(TARGETS rowshare RUNTIME DESTINATION .)
  set(zip_texts)
  foreach(text README.md LICENSE)
    add_custom_command(OUTPUT zip/${text}
                       COMMAND ${CMAKE_COMMAND} -DINPUT=${PROJECT_SOURCE_DIR}/${text}
                               -DOUTPUT=zip/${text} -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
                       DEPENDS ${PROJECT_SOURCE_DIR}/${text} VERBATIM)
    list(APPEND zip_texts zip/${text})
  endforeach()
  if(GROFF)
    add_custom_command(OUTPUT zip/rowshare.txt
                       COMMAND ${GROFF} -man -Tascii -P-cbou ${ROWSHARE_MANUAL} > rowshare.man.txt
                       COMMAND ${CMAKE_COMMAND} -DINPUT=rowshare.man.txt -DOUTPUT=zip/rowshare.txt
                               -P ${PROJECT_SOURCE_DIR}/cmake/dos_text.cmake
                       DEPENDS ${ROWSHARE_MANUAL} VERBATIM)
    list(APPEND zip_texts zip/rowshare.txt)
  else()
    message(WARNING "groff was not found: the Windows package will lack the manual (rowshare.txt)")
  endif()
  add_custom_target(zip_texts ALL DEPENDS ${zip_texts})
  list(TRANSFORM zip_texts PREPEND ${PROJECT_BINARY_DIR}/)
  install(FILES ${zip_texts} DESTINATION .)
  find_program(ZIP zip)
  set(CPACK_ROWSHARE_ZIP "${ZIP}")
  set(CPACK_ROWSHARE_PACKAGES zip)
  set(CPACK_SYSTEM_NAME windows-x86_64)
else()
  install(TARGETS rowshare RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  rowshare_gzip(${ROWSHARE_MANUAL} rowshare.1.gz)
  rowshare_gzip(${PROJECT_BINARY_DIR}/changelog changelog.gz)
  add_custom_target(compressed_docs ALL DEPENDS rowshare.1.gz changelog.gz)
  # The compiler's name and version, which the C start-up files bring in
  # whatever the flags, serve no one at run time.
  add_custom_command(TARGET rowshare POST_BUILD
                     COMMAND ${CMAKE_OBJCOPY} --remove-section=.comment $<TARGET_FILE:rowshare>
                     VERBATIM)
  install(FILES ${PROJECT_BINARY_DIR}/rowshare.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES README.md packaging/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION ${ROWSHARE_DOC_DIR})
  # The licence as its own file for the .tar.gz; in the .deb the copyright
  # file carries it, as Debian asks.
  install(FILES LICENSE DESTINATION ${ROWSHARE_DOC_DIR})
  set(CPACK_ROWSHARE_PACKAGES "deb;tar.gz")
endif()

set(CPACK_PACKAGE_NAME rowshare)
set(CPACK_PACKAGE_VENDOR "The rowshare authors")
set(CPACK_PACKAGE_CONTACT "The rowshare authors <authors@rowshare.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "convert matrix files of response counts into percentages")
file(READ ${PROJECT_SOURCE_DIR}/packaging/description.txt CPACK_PACKAGE_DESCRIPTION)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_INSTALL_DIRECTORY rowshare)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# cpack installs the project into a directory of its own and hands it to
# cmake/make_packages.cmake, which makes the packages of it with dpkg-deb, tar
# and zip, dated with the date of the build.
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/make_packages.cmake)
set(CPACK_ROWSHARE_DATE ${ROWSHARE_SOURCE_DATE_EPOCH})
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_environment.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_environment.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_environment.cmake)
include(CPack)
