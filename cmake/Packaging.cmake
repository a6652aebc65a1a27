# Desktop integration (desktop entry, AppStream metainfo, themed icon) and the Debian packages:
# one per use, from this one build. Every install rule names its component, and each component
# is one package: `wizard` the desktop wizard (tarnvex-mini), `cli` the command line
# (tarnvex-mini-cli), which needs nothing of a display and so goes on a station without one.

include(GNUInstallDirs)

set(TARNVEX_PROGRAM tarnvex-mini)
set(TARNVEX_CLI_PROGRAM tarnvex-mini-cli)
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
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT wizard)
install(FILES ${dist_out}/${TARNVEX_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT wizard)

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
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          COMPONENT wizard)
endforeach()
add_custom_target(tarnvex-icon ALL DEPENDS ${icon_pngs})
install(FILES ${icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        COMPONENT wizard)

# Bash completion of the command line, where bash-completion loads it on first use. A path
# under the prefix rather than pkg-config's completionsdir (an absolute /usr path), so that an
# install under another prefix finds it there too (through XDG_DATA_DIRS).
install(FILES ${dist}/completion/${TARNVEX_CLI_PROGRAM}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT cli)

# The station as a service (docs/station-service.md): its unit, installed disabled, the stop
# that gives the devices in hand their time, and its settings, every line commented. The
# settings go under the prefix's etc/ (a staging install stays in its folder); in the package
# that is /etc (see dist/sysconf_to_etc.cmake), and dpkg keeps it as a conffile.
install(FILES ${dist}/tarnvex-mini-station.service DESTINATION lib/systemd/system COMPONENT cli)
install(PROGRAMS ${dist}/tarnvex-mini-station-stop DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/${TARNVEX_CLI_PROGRAM}
        RENAME station-stop COMPONENT cli)
install(FILES ${dist}/tarnvex-mini-station.default DESTINATION etc/default
        RENAME tarnvex-mini-station COMPONENT cli)

# Licence, changelog and README where Debian looks for them, the larger two compressed as
# Debian compresses documentation; gzip -n keeps the build reproducible. The README tells both
# programs' use, so each package ships it.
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
# The station's service and the line's queue are the command line's alone.
set(station_docs)
foreach(page station-service queue)
  set(page_gz ${dist_out}/${page}.md.gz)
  add_custom_command(
    OUTPUT ${page_gz}
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/${page}.md > ${page_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.md
    COMMENT "${page}.md compressed")
  list(APPEND station_docs ${page_gz})
endforeach()
add_custom_target(tarnvex-station-doc ALL DEPENDS ${station_docs})
install(FILES ${station_docs} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${TARNVEX_CLI_PROGRAM}
        COMPONENT cli)

# ICMP for the link monitor, which both programs run: the kernel's unprivileged ping sockets,
# which Debian leaves closed to every group, so each package brings the range that opens them.
# Not a file capability (cap_net_raw): Qt loads plugins from paths that its environment names,
# so any local user could run code of their own with raw sockets. Each package has a file of
# its own, since neither depends on the other and the range must stay open while either is
# installed; both names sort before every other sysctl file's, so that any setting of the
# administrator's comes later and wins (see the file).
set(TARNVEX_WIZARD_SYSCTL +${TARNVEX_PROGRAM}.conf)
set(TARNVEX_CLI_SYSCTL +${TARNVEX_CLI_PROGRAM}.conf)

# tarnvex_package_parts(COMPONENT PACKAGE OTHER_PACKAGE PROGRAM_TEXT): what every package of the
# project carries for itself, as Debian asks of a package that depends on no other of its
# source: the licence, the changelog and the README in its own doc folder, its lintian
# overrides, its sysctl file for the ping range (PROGRAM_TEXT names who uses it), and the
# maintainer scripts that apply the range at install and put it back when the last of the
# packages goes. The scripts are made in COMPONENT's folder under dist/.
function(tarnvex_package_parts component package other program_text)
  set(TARNVEX_SYSCTL +${package}.conf)
  set(TARNVEX_OTHER_SYSCTL +${other}.conf)
  string(REPLACE "." "\\." TARNVEX_SYSCTL_PATTERN "${TARNVEX_SYSCTL}")
  set(TARNVEX_PING_USER "${program_text}")
  set(out ${dist_out}/${component})
  configure_file(${dist}/ping-range.conf.in ${out}/${TARNVEX_SYSCTL} @ONLY)
  # sysctl.d is lib/, never a multiarch libdir.
  install(FILES ${out}/${TARNVEX_SYSCTL} DESTINATION lib/sysctl.d COMPONENT ${component})
  foreach(script postinst prerm)
    # What the package's own files need besides (dist/PACKAGE.SCRIPT.part, when there).
    set(TARNVEX_PACKAGE_SCRIPT "")
    if(EXISTS ${dist}/${package}.${script}.part)
      file(READ ${dist}/${package}.${script}.part TARNVEX_PACKAGE_SCRIPT)
    endif()
    configure_file(${dist}/${script}.in ${out}/${script} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endforeach()
  install(FILES ${dist}/copyright ${doc_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component})
  # Tags that lintian raises on purpose-made choices, each with its reason in the file.
  install(FILES ${dist}/${package}.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${package}
          COMPONENT ${component})
  string(TOUPPER ${component} c)
  # Apply the ping socket range at install and take it back at removal, not only at boot.
  # A package's postrm and its conffiles (files under /etc, which dpkg keeps until the purge
  # and never overwrites once the administrator changed them), when it has them.
  set(control ${out}/postinst ${out}/prerm)
  foreach(extra postrm conffiles)
    if(EXISTS ${dist}/${package}.${extra})
      configure_file(${dist}/${package}.${extra} ${out}/${extra} COPYONLY)
      list(APPEND control ${out}/${extra})
    endif()
  endforeach()
  set(CPACK_DEBIAN_${c}_PACKAGE_CONTROL_EXTRA ${control} PARENT_SCOPE)
  set(CPACK_DEBIAN_${c}_PACKAGE_NAME ${package} PARENT_SCOPE)
endfunction()
tarnvex_package_parts(wizard ${TARNVEX_PROGRAM} ${TARNVEX_CLI_PROGRAM} "the tarnvex-mini wizard")
tarnvex_package_parts(cli ${TARNVEX_CLI_PROGRAM} ${TARNVEX_PROGRAM} "tarnvex-mini-cli")

# The Debian packages. Library dependencies come from dpkg-shlibdeps, for each package from its
# own programs; what the wizard needs but does not link is named here: the CJK font its pages
# are drawn with, and Qt's Wayland platform plugin, without which Qt aborts the wizard in a
# Wayland-only session. The command line needs neither. A desktop user who installs the
# wizard gets the command line too, as a recommendation: the wizard works without it, and the
# command line can be removed on its own.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL wizard cli)
set(CPACK_PACKAGE_NAME ${TARNVEX_PROGRAM})
set(CPACK_PACKAGE_VENDOR "The Tarnvex Mini developers")
set(CPACK_PACKAGE_CONTACT "The Tarnvex Mini developers <maintainers@tarnvex-mini.example.org>")
# Each package's first description line is its own summary (none shared is set, which CPack
# would put before both).
set(about_iad "logs in to the telnet command line of an IAD (a broadband
telephone adapter) on the LAN and sets up how it reaches the internet: PPPoE,
DHCP or a static address. It checks the input, sends the configuration commands
and reports whether the change went through, while an ICMP link monitor
watches the device.")
set(CPACK_DEBIAN_WIZARD_DESCRIPTION "wizard that sets up the WAN connection of an IAD
Tarnvex Mini ${about_iad}
.
This package holds the desktop wizard; tarnvex-mini-cli does the same from a
terminal.")
set(CPACK_DEBIAN_CLI_DESCRIPTION "command line that sets up the WAN connection of an IAD
tarnvex-mini-cli ${about_iad}
It takes the settings from its arguments, or from a CSV file for a bench of
new devices, one after another.
.
This package holds the command line alone, without the desktop wizard and
without any graphical library, for a station without a desktop.")
# Stripped the way Debian strips, by the script rather than CPack's plain strip.
set(CPACK_STRIP_FILES OFF)
set(CPACK_TARNVEX_STRIP ${CMAKE_STRIP})
set(CPACK_PRE_BUILD_SCRIPTS ${dist}/strip_binaries.cmake ${dist}/sysconf_to_etc.cmake)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION net)
set(CPACK_DEBIAN_CLI_PACKAGE_SOURCE ${TARNVEX_PROGRAM})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_WIZARD_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-wayland")
# The command line's ports (`tarnvex-mini-cli ports`) are made with iproute2's `ip`.
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "iproute2")
set(CPACK_DEBIAN_WIZARD_PACKAGE_RECOMMENDS "${TARNVEX_CLI_PROGRAM} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
