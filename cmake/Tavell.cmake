# Helpers shared by the build files.

set(TAVELL_LIBRARIES "" CACHE INTERNAL "")
# The external libraries that the subsystems call (TAVELL_EXTERNAL_LIBS, filled by their find calls). The lowest
# library links them, so that they follow every library of the player on each link line.
add_library(tavell_external INTERFACE)

# tavell_subsystem(name dir... [EXCLUDE subdir...] [BOTTOM | BELOW lib...]): one static library from every .cpp
# under the folders, except each folder's main.cpp (program entry points) and the folders named after EXCLUDE
# (libraries of their own). BOTTOM marks the lowest layer, which links none of the player's libraries; BELOW names
# the libraries of the layers under it that it calls, the only ones it links: tools/check-layers proves that they
# are below it, and its layer check program (tavell_layer_checks) that it needs nothing else.
function(tavell_subsystem name)
  cmake_parse_arguments(ARG "BOTTOM" "" "EXCLUDE;BELOW" ${ARGN})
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
  target_link_libraries(tavell_${name} PUBLIC ${ARG_BELOW} Threads::Threads ${CMAKE_DL_LIBS})
  if(ARG_BOTTOM)
    target_link_libraries(tavell_${name} PUBLIC tavell_external)
  endif()
  set(TAVELL_LIBRARIES ${TAVELL_LIBRARIES} tavell_${name} CACHE INTERNAL "")
endfunction()

# tavell_layer_checks(): for every library a program that links each of its objects, whether used or not, against
# only the libraries it names as below it (and the external libraries). A call from a library into one it does not
# name, above it or beside it, is then an undefined reference, and the build fails.
function(tavell_layer_checks)
  set(main ${CMAKE_BINARY_DIR}/layer_check/main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  foreach(lib ${TAVELL_LIBRARIES})
    string(REGEX REPLACE "^tavell_" "" name ${lib})
    add_executable(layer_check_${name} ${main})
    set_target_properties(layer_check_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
    target_link_libraries(layer_check_${name} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()

# tavell_engine: the game, which links every library under it, and those the external libraries.
function(tavell_engine_target)
  target_link_libraries(tavell_external INTERFACE ${TAVELL_EXTERNAL_LIBS})
  add_library(tavell_engine INTERFACE)
  target_link_libraries(tavell_engine INTERFACE tavell_game)
  target_include_directories(tavell_engine INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()
