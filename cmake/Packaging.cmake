# Desktop integration (desktop entry, AppStream metainfo, themed icon) and the Debian package.

include(GNUInstallDirs)

set(TARNVEX_PROGRAM tarnvex-mini)
set(TARNVEX_ICON tarnvex-mini)
# The component id names the desktop entry and the metainfo file.
set(TARNVEX_APP_ID org.example.tarnvex_mini)

# The changelog in the tree is the one record of releases: its newest entry must be this
# version, and its date is the release date that the metainfo and the manual pages carry.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG changelog_lines)
list(GET changelog_lines 0 changelog_head)
if(NOT changelog_head MATCHES "^${PROJECT_NAME} \\(([^)]+)\\) ")
  message(FATAL_ERROR "CHANGELOG: the first line is no entry of ${PROJECT_NAME}: ${changelog_head}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "CHANGELOG: the newest entry is ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}")
endif()
foreach(line IN LISTS changelog_lines)
  if(line MATCHES "^ -- .*>  (.+)$")
    set(changelog_date "${CMAKE_MATCH_1}")
    break()
  endif()
endforeach()
execute_process(COMMAND date -u -d "${changelog_date}" +%Y-%m-%d OUTPUT_VARIABLE TARNVEX_RELEASE_DATE
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND date -u -d "${changelog_date}" +%s OUTPUT_VARIABLE TARNVEX_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

set(dist ${PROJECT_SOURCE_DIR}/dist)
set(dist_out ${PROJECT_BINARY_DIR}/dist)
configure_file(${dist}/tarnvex-mini.desktop.in ${dist_out}/${TARNVEX_APP_ID}.desktop @ONLY)
configure_file(${dist}/tarnvex-mini.metainfo.xml.in ${dist_out}/${TARNVEX_APP_ID}.metainfo.xml
               @ONLY)

install(FILES ${dist_out}/${TARNVEX_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${dist_out}/${TARNVEX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The menu and software-centre icon: the scalable drawing, and the PNG sizes that menus and
# software centres pick from, rendered from it. The windows keep their own icon 128.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(TARNVEX_ICON_SIZES 48 64 128 256)
set(icon_svg ${dist}/${TARNVEX_ICON}.svg)
set(icon_pngs)
foreach(size IN LISTS TARNVEX_ICON_SIZES)
  set(png ${dist_out}/icons/${size}x${size}/${TARNVEX_ICON}.png)
  add_custom_command(
    OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_out}/icons/${size}x${size}
    COMMAND ${RSVG_CONVERT} --width=${size} --height=${size} --output=${png} ${icon_svg}
    DEPENDS ${icon_svg}
    COMMENT "Icon ${size}x${size}"
    VERBATIM)
  list(APPEND icon_pngs ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
add_custom_target(tarnvex-icon ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Licence, changelog and README where Debian looks for them, the larger two compressed as
# Debian compresses documentation; gzip -n keeps the build reproducible. The README is what
# the manual page refers a source build's user to, so the package ships it too.
foreach(doc CHANGELOG README.md)
  if(doc STREQUAL CHANGELOG)
    set(doc_gz ${dist_out}/changelog.gz)
  else()
    set(doc_gz ${dist_out}/${doc}.gz)
  endif()
  add_custom_command(
    OUTPUT ${doc_gz}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/${doc} > ${doc_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/${doc}
    COMMENT "${doc} compressed")
  list(APPEND doc_files ${doc_gz})
endforeach()
add_custom_target(tarnvex-docs ALL DEPENDS ${doc_files})
install(FILES ${dist}/copyright ${doc_files} DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Tags that lintian raises on purpose-made choices, each with its reason in the file.
install(FILES ${dist}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME ${TARNVEX_PROGRAM})
# ICMP for the link monitor: the kernel's unprivileged ping sockets, which Debian leaves closed
# to every group, so the program brings the range that opens them. Not a file capability
# (cap_net_raw): Qt loads plugins from paths that its environment names, so any local user
# could run code of their own with raw sockets. sysctl.d is lib/, never a multiarch libdir.
# The file's name sorts before every other sysctl file's, so that any setting of the
# administrator's comes later and wins (see the file).
install(FILES "${dist}/+tarnvex-mini.conf" DESTINATION lib/sysctl.d)

# The Debian package. Library dependencies come from dpkg-shlibdeps; what the program needs
# but does not link is named here: the CJK font its pages are drawn with, and Qt's Wayland
# platform plugin, without which Qt aborts the wizard in a Wayland-only session.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${TARNVEX_PROGRAM})
set(CPACK_PACKAGE_VENDOR "The Tarnvex Mini developers")
set(CPACK_PACKAGE_CONTACT "The Tarnvex Mini developers <maintainers@tarnvex-mini.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wizard that sets up the WAN connection of an IAD")
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnvex Mini logs in to the telnet command line of an IAD (a broadband
telephone adapter) on the LAN and sets up how it reaches the internet: PPPoE,
DHCP or a static address. It checks the input, sends the configuration commands
and reports whether the change went through, while an ICMP link monitor
watches the device.")
# Stripped the way Debian strips, by the script rather than CPack's plain strip.
set(CPACK_STRIP_FILES OFF)
set(CPACK_TARNVEX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${dist}/strip_binaries.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-wayland")
# Apply the ping socket range at install and take it back at removal, not only at boot.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${dist}/postinst ${dist}/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
