# The Debian package, built by scripts/package with `cpack -G DEB`.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelamira)
set(CPACK_PACKAGE_VENDOR "Pelamira")
set(CPACK_PACKAGE_CONTACT "Pelamira maintainers <maintainers@pelamira.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort JPEG photos into categories by hand")
set(CPACK_PACKAGE_DESCRIPTION
    "Pelamira shows the JPEG photos of a folder as a paged grid of thumbnails and files each photo
under up to six named categories. The ticks are kept in a SELECT.TXT beside the photos; one
command copies every ticked photo into one folder per category. The interface is in Traditional
Chinese.")
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${PELAMIRA_HOMEPAGE})
# Libraries are found by dpkg-shlibdeps; what the program loads or runs by name is listed here:
# Qt's own texts in Chinese and a font that has the characters, the pictures folder lookup and the
# file manager opener. LibRaw (camera raw files) and exiv2 (XMP sidecars), which dpkg-shlibdeps
# finds as well, are named too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-noto-cjk, libraw20, libexiv2-27")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xdg-user-dirs, xdg-utils")

include(CPack)
