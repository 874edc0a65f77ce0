# Adds every folder below the calling folder that holds a CMakeLists.txt, so a
# new folder only needs its own CMakeLists.txt. Targets may name each other in
# any order; CMake resolves them when it generates.
function(vc_add_all_subfolders)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  list(SORT lists)
  foreach(l ${lists})
    get_filename_component(d ${l} DIRECTORY)
    add_subdirectory(${d})
  endforeach()
endfunction()
