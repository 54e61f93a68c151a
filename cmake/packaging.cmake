# Installation and the Debian package.
#
#   cmake --install build --prefix DIR   puts
#     DIR/bin/QLB, DIR/bin/QLB-SORT               the door and the sort utility
#     DIR/share/quilbury/QLB.CFG.sample           to copy into a data directory
#     DIR/share/quilbury/TYPE.DAT.sample          as QLB.CFG and TYPE.DAT
#     DIR/share/doc/quilbury/README.md
#   cpack -G DEB (in the build directory)      builds quilbury_<version>_<arch>.deb
#
# A sysop names bin/QLB in the BBS's door setup and runs bin/QLB-SORT from the
# data directory, so both go where a shell finds them. The data directory
# itself is the sysop's choice; the package creates none.
include(GNUInstallDirs)

set(QLB_SHARE_DIR ${CMAKE_INSTALL_DATAROOTDIR}/quilbury)
set(QLB_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quilbury)

foreach(program QLB QLB-SORT)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  else()
    message(WARNING "${program} is not part of this build and will not be installed")
  endif()
endforeach()

install(FILES ${CMAKE_SOURCE_DIR}/QLB.CFG.sample ${CMAKE_SOURCE_DIR}/TYPE.DAT.sample
        DESTINATION ${QLB_SHARE_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QLB_DOC_DIR})

# ---- CPack: Debian package ------------------------------------------------

set(QLB_PACKAGE_MAINTAINER "Quilbury developers <quilbury@localhost>"
    CACHE STRING "Maintainer field of the Debian package (Name <address>)")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quilbury)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quilbury")
set(CPACK_PACKAGE_CONTACT ${QLB_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "book review door for bulletin-board systems")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_PACKAGE_NAME quilbury)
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
deleted ones.")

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
