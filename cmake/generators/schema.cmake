# Record classes of the local database, generated from the schema description by a Python script.
set(SCHEMA_DESCRIPTION ${CMAKE_SOURCE_DIR}/app/data/schema_description.py)
set(SCHEMA_GENERATOR ${CMAKE_SOURCE_DIR}/tools/schema/generate_schema.py)
set(SCHEMA_OUT ${CMAKE_BINARY_DIR}/generated)

# The list of generated files follows the description: configure again when it or the generator changes.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${SCHEMA_DESCRIPTION} ${SCHEMA_GENERATOR})
execute_process(
  COMMAND ${Python3_EXECUTABLE} ${SCHEMA_GENERATOR} --description ${SCHEMA_DESCRIPTION} --list
  OUTPUT_VARIABLE SCHEMA_FILES
  RESULT_VARIABLE SCHEMA_LIST_RESULT
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT SCHEMA_LIST_RESULT EQUAL 0)
  message(FATAL_ERROR "The schema generator could not read ${SCHEMA_DESCRIPTION}")
endif()
string(REPLACE "\n" ";" SCHEMA_FILES "${SCHEMA_FILES}")
list(TRANSFORM SCHEMA_FILES PREPEND ${SCHEMA_OUT}/)

# The script rewrites only files whose text changed; the stamp tells the build the run happened.
add_custom_command(
  OUTPUT ${SCHEMA_OUT}/data/schema/.stamp
  BYPRODUCTS ${SCHEMA_FILES}
  COMMAND ${Python3_EXECUTABLE} ${SCHEMA_GENERATOR} --description ${SCHEMA_DESCRIPTION} --out ${SCHEMA_OUT}
  DEPENDS ${SCHEMA_DESCRIPTION} ${SCHEMA_GENERATOR}
  COMMENT "Generating the database record classes"
  VERBATIM)
add_custom_target(schema_generated DEPENDS ${SCHEMA_OUT}/data/schema/.stamp)
add_dependencies(app schema_generated)
target_sources(app PRIVATE ${SCHEMA_FILES})
target_include_directories(app PUBLIC ${SCHEMA_OUT})
