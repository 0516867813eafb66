# Every static library of the project links on its own: a small program per
# library takes in all of its objects (whole archive) and links against only
# the libraries it declares, so a symbol that one of them uses and nothing
# declared provides fails the build, naming the library. Built with the
# tests; the programs are never run.
function(qlx_collect_static_libraries dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(imported ${t} IMPORTED)
    if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    qlx_collect_static_libraries(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(qlx_add_link_alone_checks)
  # The Linux build checks the libraries' declarations; they are the same
  # in the Windows build.
  if(NOT QLX_BUILD_TESTS OR WIN32)
    return()
  endif()
  qlx_collect_static_libraries(${CMAKE_SOURCE_DIR} libraries)
  foreach(lib IN LISTS libraries)
    set(check link_alone_${lib})
    add_executable(${check} ${CMAKE_SOURCE_DIR}/cmake/link_alone_main.cpp)
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/link-alone)
  endforeach()
endfunction()
