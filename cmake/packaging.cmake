# Installation and the Debian package.
#
#   cmake --install build --prefix DIR   puts
#     DIR/bin/QLB, DIR/bin/QLB-SORT               the door and the sort utility
#     DIR/bin/QLB-NET                             sharing with other boards
#     DIR/share/man/man1/QLB.1.gz, QLB-SORT.1.gz  their manual pages
#       QLB-NET.1.gz,                             and
#     DIR/share/man/man5/QLB.CFG.5.gz             the one of QLB.CFG
#     DIR/share/quilbury/QLB.CFG.sample           to copy into a data directory
#     DIR/share/quilbury/TYPE.DAT.sample          as QLB.CFG and TYPE.DAT
#     DIR/share/doc/quilbury/                     README.md, the sysop's guide
#                                                 SYSOP.md with screenshots/,
#                                                 changelog.gz, copyright,
#                                                 examples/ (the two samples and
#                                                 a cron entry for QLB-SORT)
#   cpack -G DEB (in the build directory)      builds quilbury_<version>_<arch>.deb
#
# A sysop names bin/QLB in the BBS's door setup and runs bin/QLB-SORT from the
# data directory, so both go where a shell finds them. The data directory
# itself is the sysop's choice; the package creates none. The samples stay in
# share/quilbury, where the guide and the pages point, because a system may
# leave share/doc out; examples/ has copies of them for those who look there.
#
# QLB_PACKAGE_MAINTAINER (cache setting) is the package's Maintainer field and
# the signature of its changelog: give your own when you build a package to
# hand out, e.g. cmake -DQLB_PACKAGE_MAINTAINER="Ann Smith <ann@example.net>".
include(GNUInstallDirs)

set(QLB_SHARE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/quilbury)
set(QLB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quilbury)

# example.org is reserved for examples (RFC 2606): a valid address that
# reaches nobody, and Debian's checker accepts it, unlike a host name without
# a domain.
set(QLB_PACKAGE_MAINTAINER "Quilbury developers <quilbury@example.org>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")
# A build directory configured before keeps the former default, which no
# mail host serves; it is replaced, a sysop's own setting is kept.
if(QLB_PACKAGE_MAINTAINER STREQUAL "Quilbury developers <quilbury@localhost>")
  set(QLB_PACKAGE_MAINTAINER "Quilbury developers <quilbury@example.org>"
      CACHE STRING "Maintainer field of the Debian package (Name <address>)" FORCE)
endif()

foreach(program QLB QLB-SORT QLB-NET)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    message(WARNING "${program} is not part of this build and will not be installed")
  endif()
endforeach()

set(QLB_SAMPLES ${CMAKE_SOURCE_DIR}/QLB.CFG.sample ${CMAKE_SOURCE_DIR}/TYPE.DAT.sample)
install(FILES ${QLB_SAMPLES} DESTINATION ${QLB_SHARE_DIR})
install(FILES ${QLB_SAMPLES} ${CMAKE_SOURCE_DIR}/packaging/quilbury.cron
        DESTINATION ${QLB_DOC_DIR}/examples)
# The README links to docs/SYSOP.md and docs/screenshots/...; installed, the
# guide and the screenshots sit beside it, so its copy links there.
file(READ ${CMAKE_SOURCE_DIR}/README.md QLB_README)
string(REPLACE "](docs/" "](" QLB_README "${QLB_README}")
file(WRITE ${CMAKE_BINARY_DIR}/packaging/README.md "${QLB_README}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/README.md)
install(FILES ${CMAKE_BINARY_DIR}/packaging/README.md ${CMAKE_SOURCE_DIR}/docs/SYSOP.md
              ${CMAKE_SOURCE_DIR}/packaging/copyright
        DESTINATION ${QLB_DOC_DIR})
# Beside the guide, so its links to screenshots/... work from there too.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/screenshots DESTINATION ${QLB_DOC_DIR})

# Manual pages and the changelog are installed gzip -9n compressed (no name or
# time stamp inside), as Debian's policy asks. The pages' footer and the
# changelog's signature are filled in from the project.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog.in QLB_CHANGELOG_TOP LIMIT_COUNT 1)
if(NOT QLB_CHANGELOG_TOP MATCHES "^quilbury \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog.in: its first entry is not for version "
                      "${PROJECT_VERSION}; add one: ${QLB_CHANGELOG_TOP}")
endif()

set(QLB_GZIPPED)
function(qlb_gzip_configured source name)
  set(plain ${CMAKE_BINARY_DIR}/packaging/${name})
  configure_file(${source} ${plain} @ONLY)
  add_custom_command(OUTPUT ${plain}.gz
                     COMMAND gzip -9nkf ${plain}
                     DEPENDS ${plain} ${source}
                     VERBATIM)
  set(QLB_GZIPPED ${QLB_GZIPPED} ${plain}.gz PARENT_SCOPE)
endfunction()

foreach(page QLB.1 QLB-SORT.1 QLB-NET.1 QLB.CFG.5)
  qlb_gzip_configured(${CMAKE_SOURCE_DIR}/man/${page} ${page})
  string(REGEX REPLACE ".*\\.([0-9])$" "\\1" section ${page})
  install(FILES ${CMAKE_BINARY_DIR}/packaging/${page}.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endforeach()
qlb_gzip_configured(${CMAKE_SOURCE_DIR}/packaging/changelog.in changelog)
install(FILES ${CMAKE_BINARY_DIR}/packaging/changelog.gz DESTINATION ${QLB_DOC_DIR})
add_custom_target(qlb_packaging_files ALL DEPENDS ${QLB_GZIPPED})
# "cmake --build build --target QLB QLB-SORT QLB-NET" then "cmake --install"
# must work.
foreach(program QLB QLB-SORT QLB-NET)
  if(TARGET ${program})
    add_dependencies(${program} qlb_packaging_files)
  endif()
endforeach()

# ---- CPack: Debian package ------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilbury)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quilbury")
set(CPACK_PACKAGE_CONTACT ${QLB_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "book review door for bulletin-board systems")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME quilbury)
# CPack would take the architecture of the build machine; a cross build's
# tool chain file names the target's (cmake/toolchain-*.cmake).
if(QLB_DEBIAN_ARCH)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${QLB_DEBIAN_ARCH})
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quilbury_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QLB_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Debian synopsis is the summary above; CPack indents this text itself.
set(CPACK_PACKAGE_DESCRIPTION
    "Quilbury is a door program: a BBS starts QLB once per caller, who reads the
reviews of books that other callers wrote, searches them by subject, type of
book and date, writes reviews and deletes their own. QLB reads DOOR32.SYS,
DOOR.SYS and DORINFOx.DEF drop files and serves callers on stdio or on the
socket the BBS hands over; several nodes may share one data directory.
QLB-SORT, run by the sysop, puts the reviews into title order and drops
deleted ones. QLB-NET shares the library with other boards in bundles that a
FidoNet-style mailer (binkd, or the BBS's own) carries.")

# Library dependencies are read from the binaries when dpkg-shlibdeps (dpkg-dev)
# is there; otherwise the two libraries a C++ program of this kind needs.
find_program(QLB_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(QLB_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6")
endif()

set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/" "/dist/" "/sample/")

include(CPack)
