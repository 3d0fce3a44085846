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

# Mesa's software renderer, the GL driver of every X client under Xvfb. The GL stack unloads it before
# LeakSanitizer looks at the heap, which leaves its leak's frames without a module name for the
# suppression to match; programs that draw keep it loaded (see tools/sanitizers/sanitizer_defaults.cpp).
function(tallowin_keep_gl_driver)
  if(NOT TALLOWIN_SANITIZE)
    return()
  endif()
  find_file(TALLOWIN_MESA_SOFTWARE_DRIVER swrast_dri.so
            PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
  if(NOT TALLOWIN_MESA_SOFTWARE_DRIVER)
    return()
  endif()
  foreach(target ${ARGN})
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE TALLOWIN_GL_DRIVER="${TALLOWIN_MESA_SOFTWARE_DRIVER}")
      target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    endif()
  endforeach()
endfunction()
