# CPack runs this on the staged package before it packs it: what was installed under the
# prefix's etc/ (/usr/etc) belongs in /etc, where Debian keeps a package's settings.
file(GLOB sysconf LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/etc"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/usr/etc")
foreach(dir IN LISTS sysconf)
  get_filename_component(usr "${dir}" DIRECTORY)
  get_filename_component(root "${usr}" DIRECTORY)
  if(EXISTS "${root}/etc")
    message(FATAL_ERROR "${root} has an etc/ already")
  endif()
  file(RENAME "${dir}" "${root}/etc")
endforeach()
