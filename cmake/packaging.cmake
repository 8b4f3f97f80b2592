# What is installed, and the packages made of it by cpack: a .deb and a .tar.gz
# on Linux, a .zip for Windows.
include(GNUInstallDirs)
find_program(GZIP gzip REQUIRED)
find_program(GROFF groff)
set(ROWSHARE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/rowshare)
# The manual page and the Debian changelog carry the version of project().
set(ROWSHARE_MANUAL ${PROJECT_BINARY_DIR}/rowshare.1)
configure_file(${PROJECT_SOURCE_DIR}/man/rowshare.1.in ${ROWSHARE_MANUAL} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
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
  install(TARGETS rowshare RUNTIME DESTINATION .)
  install(FILES README.md LICENSE DESTINATION .)
  if(GROFF)
    add_custom_command(OUTPUT rowshare.txt
                       COMMAND ${GROFF} -man -Tascii -P-cbou ${ROWSHARE_MANUAL} > rowshare.txt
                       DEPENDS ${ROWSHARE_MANUAL} VERBATIM)
    add_custom_target(manual_text ALL DEPENDS rowshare.txt)
    install(FILES ${PROJECT_BINARY_DIR}/rowshare.txt DESTINATION .)
  else()
    message(WARNING "groff was not found: the Windows package will lack the manual (rowshare.txt)")
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x86_64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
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
  install(FILES LICENSE DESTINATION ${ROWSHARE_DOC_DIR} COMPONENT licence)
  set(CPACK_GENERATOR "DEB;TGZ")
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
# The dependencies are read off the binary (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Generator by generator (cmake/cpack_generators.cmake.in): the .deb leaves the
# licence file out.
configure_file(${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake.in
               ${PROJECT_BINARY_DIR}/cpack_generators.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack_generators.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/package_directories.cmake)
include(CPack)
