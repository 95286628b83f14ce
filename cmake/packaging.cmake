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
Pages are rendered by WebKitGTK.
.
With the filter lists of uBlock Origin installed (apt install
--no-install-recommends webext-ublock-origin-firefox), it blocks ads and
trackers and warns of known dangerous sites, offline.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The engine, gtkmm and the rest of the linked libraries (libpsl5, for the
# public suffix list, and gcr's viewer, among them) come from dpkg-shlibdeps;
# the window's fonts, the SVG loader for the scalable program icon (drawn by
# menus and docs at any size) and gcr's translations (in the package gcr,
# not in its libraries) are loaded at run time, so they are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2, librsvg2-common, gcr")
# What pages need beyond what the browser itself needs: the codecs most
# video is served in, and fonts for emoji and for Chinese, Japanese and
# Korean (WenQuanYi Micro Hei covers all three in 5 MB, where Noto CJK takes
# 90; either will do). Recommended, not required: apt brings them with the
# browser unless told not to, and without them the browser still works, only
# such videos do not play (the status line says why) and such characters are
# boxes. The engine itself recommends the same codecs.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
    "gstreamer1.0-libav, gstreamer1.0-plugins-bad, gstreamer1.0-gl, fonts-noto-color-emoji, fonts-wqy-microhei | fonts-noto-cjk")

# The filter lists for blocking ads and trackers and for warning of
# dangerous sites: EasyList, EasyPrivacy, uBlock Origin's badware list and
# URLhaus, as Debian ships them with uBlock Origin. Suggested only: either
# package recommends its browser, and apt, installing recommendations by
# default, follows them through a Recommends or a Depends of ours too, so
# Firefox or Chromium would come along. The browser works as before without
# the lists.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "webext-ublock-origin-firefox | webext-ublock-origin-chromium")
# The lists compiled into the engine's filters at install, and again by the
# triggers whenever the lists' packages change them; taken away with the
# package.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_SOURCE_DIR}/data/debian/postinst ${CMAKE_SOURCE_DIR}/data/debian/postrm
    ${CMAKE_SOURCE_DIR}/data/debian/triggers)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
