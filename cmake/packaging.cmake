# The Debian package: `cpack` in a build folder (scripts/package.sh does it all)
# makes talvira_<version>_<arch>.deb from the install rules.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME talvira)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Talvira developers <talvira@vornix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small tabbed web browser with a Russian interface")
set(CPACK_PACKAGE_DESCRIPTION "Тальвира is a small web browser for the Linux desktop: a menu bar, Back,
Forward, Stop and Reload, an address box that remembers what was typed,
five quick links, up to 12 tabs, a loading bar and a status line.
Pages are rendered by WebKitGTK.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The engine, gtkmm, libpsl (with its public suffix list built in) and the
# rest of the linked libraries come from dpkg-shlibdeps; the window's fonts
# and the SVG loader for the scalable program icon (drawn by menus and docs
# at any size) are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, librsvg2-common")

include(CPack)
