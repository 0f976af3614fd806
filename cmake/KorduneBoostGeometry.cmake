# kordune_boost_geometry_options(<out-var>)
#
# The compile options the one source that includes Boost.Geometry needs with this compiler.
# Boost 1.74's MPL (Debian 12) turns out-of-range values into enums in constant expressions, an
# error by default from clang 16 to 19 (-Wenum-constexpr-conversion) and a hard error from clang
# 20; Boost 1.81 and later are clean. The check compiles cmake/boost_geometry_probe.cpp as it is,
# then with the flag, so the flag is added only where the headers need it and only to that
# source: the rest of the engine keeps the diagnostic. scripts/clang.sh applies the same two
# tries when it picks the clang of the sanitizer build.
include(CheckCXXSourceCompiles)

function(kordune_boost_geometry_options out)
  file(READ ${PROJECT_SOURCE_DIR}/cmake/boost_geometry_probe.cpp probe)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("${probe}" KORDUNE_BOOST_GEOMETRY_COMPILES)
  if(KORDUNE_BOOST_GEOMETRY_COMPILES)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(flag -Wno-enum-constexpr-conversion)
  set(CMAKE_REQUIRED_FLAGS "${flag} -Werror=unknown-warning-option")
  check_cxx_source_compiles("${probe}" KORDUNE_BOOST_GEOMETRY_COMPILES_WITH_FLAG)
  if(NOT KORDUNE_BOOST_GEOMETRY_COMPILES_WITH_FLAG)
    message(FATAL_ERROR
      "The installed Boost.Geometry headers do not compile with "
      "${CMAKE_CXX_COMPILER} (${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}), not even "
      "with ${flag}. Use g++ or the clang that scripts/setup.sh picks (see scripts/clang.sh).")
  endif()
  set(${out} ${flag} PARENT_SCOPE)
endfunction()
