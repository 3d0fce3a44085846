# TALLOWIN_SANITIZE=ON builds every program with AddressSanitizer and UndefinedBehaviorSanitizer (see
# docs/sanitizers.md). Not used by CI.
option(TALLOWIN_SANITIZE "Build every program with -fsanitize=address,undefined" OFF)

if(TALLOWIN_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Gives each program the sanitizers' default options, so that any report ends the program with an abort
# (and fails the test that ran it) wherever it is started from, and a known leak of the system's own
# software renderer is not reported.
function(tallowin_sanitizer_defaults)
  if(NOT TALLOWIN_SANITIZE)
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/sanitizers/sanitizer_defaults.cpp)
      target_compile_definitions(${target} PRIVATE
        TALLOWIN_LSAN_SUPPRESSIONS="${CMAKE_SOURCE_DIR}/tools/sanitizers/lsan.supp")
    endif()
  endforeach()
endfunction()
