# CPack runs this on the staged package before it packs it: every ELF file is stripped as
# Debian's dh_strip does it, symbols and the compiler's .comment and .note sections as well
# (a plain strip keeps those two).
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(f IN LISTS staged)
  if(IS_SYMLINK "${f}")
    continue()
  endif()
  file(READ "${f}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${CPACK_TARNVEX_STRIP}" --remove-section=.comment
                            --remove-section=.note "${f}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
