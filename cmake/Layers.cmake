# The layers, checked when the build is configured: the core and the command line link no
# toolkit library beyond Qt Core, and nothing of the GUI layer, however deep in their link
# libraries it would come in. Runs once every target is defined.

# Every library `target` links, its link libraries' own included, into `out`.
function(tarnvex_link_closure target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo current)
    if(current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    if(NOT TARGET ${current})
      continue()
    endif()
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${current} ${property})
      if(libraries)
        foreach(library IN LISTS libraries)
          # $<LINK_ONLY:x> and similar wrappers name x.
          string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" library "${library}")
          list(APPEND todo ${library})
        endforeach()
      endif()
    endforeach()
  endwhile()
  list(REMOVE_ITEM seen ${target})
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Fails the configuration when `target` links any of the libraries after it.
function(tarnvex_forbid_links target)
  tarnvex_link_closure(${target} closure)
  foreach(forbidden IN LISTS ARGN)
    if(forbidden IN_LIST closure)
      message(FATAL_ERROR "${target} must not link ${forbidden}; it links: ${closure}")
    endif()
  endforeach()
endfunction()

function(tarnvex_check_layers)
  set(gui_libraries Qt6::Gui Qt6::Widgets Qt6::DBus Qt6::OpenGL PkgConfig::XCB
                    PkgConfig::WAYLAND_CLIENT tarnvex_gui)
  foreach(target tarnvex_core tarnvex_queue tarnvex_cli tarnvex-mini-cli)
    tarnvex_forbid_links(${target} ${gui_libraries})
  endforeach()
  # The queue stands under the command line, never on it.
  tarnvex_forbid_links(tarnvex_queue tarnvex_cli)
endfunction()

cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL tarnvex_check_layers)
