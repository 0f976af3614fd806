# Project-wide compile flags, applied through the interface target kordune_flags.
add_library(kordune_flags INTERFACE)
target_compile_options(kordune_flags INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(KORDUNE_WERROR)
  target_compile_options(kordune_flags INTERFACE -Werror)
endif()
if(KORDUNE_SANITIZE)
  target_compile_options(kordune_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                 -fno-sanitize-recover=undefined)
  target_link_options(kordune_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(kordune_flags INTERFACE _GLIBCXX_ASSERTIONS)
endif()
if(KORDUNE_TSAN)
  target_compile_options(kordune_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(kordune_flags INTERFACE -fsanitize=thread)
endif()
if(KORDUNE_FUZZ)
  target_compile_options(kordune_flags INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                                 -fno-omit-frame-pointer)
  target_link_options(kordune_flags INTERFACE -fsanitize=address,undefined)
  target_compile_definitions(kordune_flags INTERFACE KORDUNE_FUZZING=1 _GLIBCXX_ASSERTIONS)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # g++ 12 reports false positives from inlined std::string code at -O2 (GCC bug 105329).
  target_compile_options(kordune_flags INTERFACE -Wno-restrict -Wno-stringop-overflow)
  if(KORDUNE_SANITIZE)
    # ...and more of them once sanitizer code is inlined (std::regex, std::function).
    target_compile_options(kordune_flags INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Boost 1.74's MPL headers (used by Boost.Geometry) cast -1 to enums in constant expressions,
  # which clang 19 rejects by default.
  target_compile_options(kordune_flags INTERFACE -Wno-enum-constexpr-conversion)
endif()
