# Helpers shared by the build files.

set(TAVELL_SUBSYSTEMS "" CACHE INTERNAL "")
set(TAVELL_LAYERED "" CACHE INTERNAL "")
set(TAVELL_FEATURES "" CACHE INTERNAL "")

# tavell_subsystem(name dir... [EXCLUDE subdir...] [BELOW lib...] [FEATURE]): one static library from every .cpp
# under the folders, except each folder's main.cpp (program entry points) and the folders named after EXCLUDE
# (libraries of their own). BOTTOM marks the lowest layer, which links none of the player's libraries; BELOW names
# the libraries of the layers under it, the only ones it links: tavell_layer_check proves that it needs nothing
# else. FEATURE marks a library of the features, which call each other (one link group) and the layered libraries
# but never the game: tavell_features_check proves it. The rest (the game) is the top (tavell_engine).
function(tavell_subsystem name)
  cmake_parse_arguments(ARG "BOTTOM;FEATURE" "" "EXCLUDE;BELOW" ${ARGN})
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
  if(ARG_BELOW OR ARG_BOTTOM)
    target_link_libraries(tavell_${name} PUBLIC ${ARG_BELOW})
    set(TAVELL_LAYERED ${TAVELL_LAYERED} tavell_${name} CACHE INTERNAL "")
  elseif(ARG_FEATURE)
    set(TAVELL_FEATURES ${TAVELL_FEATURES} tavell_${name} CACHE INTERNAL "")
  else()
    set(TAVELL_SUBSYSTEMS ${TAVELL_SUBSYSTEMS} tavell_${name} CACHE INTERNAL "")
  endif()
endfunction()

# tavell_layer_check(lib): a program that links every object of the library, whether used or not, against only
# the libraries it names as below it (and the external libraries). A call from the library into a higher layer
# is then an undefined reference, and the build fails.
function(tavell_layer_check lib)
  set(main ${CMAKE_BINARY_DIR}/layer_check/main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(layer_check_${lib} ${main})
  set_target_properties(layer_check_${lib} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
  # The libraries below come before the external ones, which they may call too.
  get_target_property(below tavell_${lib} LINK_LIBRARIES)
  target_link_libraries(layer_check_${lib} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,tavell_${lib}>" ${below}
                        ${TAVELL_EXTERNAL_LIBS})
endfunction()

# tavell_features_check(): a program that links every object of every feature library against only the layered
# libraries (and the external ones): a call from the features into the game is an undefined reference.
function(tavell_features_check)
  set(main ${CMAKE_BINARY_DIR}/layer_check/main.cpp)
  if(NOT EXISTS ${main})
    file(WRITE ${main} "int main() { return 0; }\n")
  endif()
  add_executable(layer_check_features ${main})
  set_target_properties(layer_check_features PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
  set(whole "")
  foreach(lib ${TAVELL_FEATURES})
    list(APPEND whole "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
  set(layered ${TAVELL_LAYERED})
  list(REVERSE layered)
  target_link_libraries(layer_check_features PRIVATE ${whole} ${layered} ${TAVELL_EXTERNAL_LIBS})
endfunction()

# tavell_engine: the game, then the features as one link group (they call each other), then the layered libraries
# under them, plus the external libraries that the subsystems call (TAVELL_EXTERNAL_LIBS, filled by the subsystems'
# find calls).
function(tavell_engine_target)
  add_library(tavell_engine INTERFACE)
  string(REPLACE ";" "," group "${TAVELL_FEATURES}")
  set(layered ${TAVELL_LAYERED})
  list(REVERSE layered)  # highest first: a library comes before those it calls
  # Each feature library and the game may call every layered one: so they follow them on the link line.
  foreach(lib ${TAVELL_FEATURES} ${TAVELL_SUBSYSTEMS})
    target_link_libraries(${lib} PUBLIC ${layered})
  endforeach()
  target_link_libraries(tavell_engine INTERFACE ${TAVELL_SUBSYSTEMS} "$<LINK_GROUP:RESCAN,${group}>" ${layered}
                        ${TAVELL_EXTERNAL_LIBS})
  target_include_directories(tavell_engine INTERFACE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()
