# Message tables: tools/gen_l10n.py turns app/l10n/*.json into the C++ class AppLocalizations and its
# eleven language classes. The generator rewrites a file only when its content changes, and a stamp file
# records the last successful run, so an unchanged table rebuilds nothing. A faulty table fails the build.
set(L10N_INPUT_DIR ${CMAKE_SOURCE_DIR}/app/l10n)
set(L10N_GENERATED_ROOT ${CMAKE_BINARY_DIR}/generated)
set(L10N_OUTPUT_DIR ${L10N_GENERATED_ROOT}/l10n)
set(L10N_GENERATOR ${CMAKE_SOURCE_DIR}/tools/gen_l10n.py)

file(GLOB L10N_INPUTS CONFIGURE_DEPENDS ${L10N_INPUT_DIR}/*.json)
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${L10N_GENERATOR} --input-dir ${L10N_INPUT_DIR} --list-outputs
  OUTPUT_VARIABLE L10N_OUTPUT_NAMES
  OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
set(L10N_OUTPUTS "")
foreach(name IN LISTS L10N_OUTPUT_NAMES)
  list(APPEND L10N_OUTPUTS ${L10N_OUTPUT_DIR}/${name})
endforeach()

add_custom_command(
  OUTPUT ${L10N_OUTPUT_DIR}/l10n.stamp
  BYPRODUCTS ${L10N_OUTPUTS}
  COMMAND ${Python3_EXECUTABLE} ${L10N_GENERATOR}
          --input-dir ${L10N_INPUT_DIR} --output-dir ${L10N_OUTPUT_DIR} --stamp ${L10N_OUTPUT_DIR}/l10n.stamp
  DEPENDS ${L10N_GENERATOR} ${L10N_INPUTS}
  COMMENT "Generating the message tables from app/l10n"
  VERBATIM)
add_custom_target(l10n_tables DEPENDS ${L10N_OUTPUT_DIR}/l10n.stamp)

set_source_files_properties(${L10N_OUTPUTS} PROPERTIES GENERATED TRUE)
target_sources(app PRIVATE ${L10N_OUTPUTS})
add_dependencies(app l10n_tables)
# "l10n/app_localizations.h" for every user; the folder itself for the QML type registration, which
# includes registered headers by file name.
target_include_directories(app PUBLIC ${L10N_GENERATED_ROOT})
target_include_directories(app PRIVATE ${L10N_OUTPUT_DIR})
