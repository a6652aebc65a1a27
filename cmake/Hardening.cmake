# Debian's hardening build flags (dpkg-buildflags with hardening=+all): fortified libc calls,
# stack protector, read-only relocations resolved at start-up, position-independent
# executables. The release preset, which the package is made from, turns them on; the
# sanitizer presets leave them off, since their -O0 builds cannot fortify.
option(TARNVEX_HARDENING "Build with Debian's hardening flags" OFF)
if(TARNVEX_HARDENING)
  add_compile_options(-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
                      -Werror=format-security)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
