# Helpers shared by the build files.

set(TAVELL_SUBSYSTEMS "" CACHE INTERNAL "")

# tavell_subsystem(name dir... [EXCLUDE subdir...]): one static library from every .cpp under the folders,
# except each folder's main.cpp (program entry points) and the folders named after EXCLUDE (libraries of their own).
function(tavell_subsystem name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  set(srcs "")
  foreach(dir ${ARG_UNPARSED_ARGUMENTS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(FILTER found EXCLUDE REGEX "/main\\.cpp$")
    foreach(skip ${ARG_EXCLUDE})
      list(FILTER found EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/${skip}/")
    endforeach()
    list(APPEND srcs ${found})
  endforeach()
  if(NOT srcs)
    # An empty folder still gives a library so that the link line never changes shape.
    set(stub ${CMAKE_BINARY_DIR}/empty/${name}.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(tavell_${name} STATIC ${srcs})
  target_include_directories(tavell_${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(tavell_${name} PUBLIC Threads::Threads ${CMAKE_DL_LIBS})
  set(TAVELL_SUBSYSTEMS ${TAVELL_SUBSYSTEMS} tavell_${name} CACHE INTERNAL "")
endfunction()

# tavell_engine: every subsystem library as one link group, plus the external libraries
# that the subsystems call (TAVELL_EXTERNAL_LIBS, filled by the subsystems' find calls).
function(tavell_engine_target)
  add_library(tavell_engine INTERFACE)
  string(REPLACE ";" "," group "${TAVELL_SUBSYSTEMS}")
  target_link_libraries(tavell_engine INTERFACE "$<LINK_GROUP:RESCAN,${group}>" ${TAVELL_EXTERNAL_LIBS})
  target_include_directories(tavell_engine INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()
