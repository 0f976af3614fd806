# kordune_subsystem(<name> [DEPS <targets>...] [LIBS <libs>...])
#
# Every folder under src/core is one static library, kordune_<name>, built from the .cpp files
# the folder holds (sub-folders included). DEPS names the kordune subsystems it may use; LIBS
# names outside libraries. A folder without sources yet becomes an interface library, so the
# dependency graph is declared once and never changes as code arrives.
function(kordune_subsystem name)
  cmake_parse_arguments(ARG "" "" "DEPS;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(target kordune_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} PUBLIC kordune_flags ${ARG_DEPS} ${ARG_LIBS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src ${PROJECT_BINARY_DIR}/generated)
    target_link_libraries(${target} INTERFACE kordune_flags ${ARG_DEPS} ${ARG_LIBS})
  endif()
  add_library(kordune::${name} ALIAS ${target})
endfunction()
