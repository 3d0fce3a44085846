# Prompt tables: tools/gen_prompts.py turns app/services/ai/prompts/<tag>.json (one file per table) into
# one C++ source of constant data. The generator rewrites its output only when the content changes, and a
# stamp file records the last successful run. A malformed table file fails the build.
set(PROMPTS_INPUT_DIR ${CMAKE_SOURCE_DIR}/app/services/ai/prompts)
set(PROMPTS_OUTPUT_DIR ${CMAKE_BINARY_DIR}/generated/prompts)
set(PROMPTS_GENERATOR ${CMAKE_SOURCE_DIR}/tools/gen_prompts.py)
set(PROMPTS_OUTPUT ${PROMPTS_OUTPUT_DIR}/ai_prompt_tables.cpp)

file(GLOB PROMPTS_INPUTS CONFIGURE_DEPENDS ${PROMPTS_INPUT_DIR}/*.json)
add_custom_command(
  OUTPUT ${PROMPTS_OUTPUT_DIR}/prompts.stamp
  BYPRODUCTS ${PROMPTS_OUTPUT}
  COMMAND ${Python3_EXECUTABLE} ${PROMPTS_GENERATOR}
          --input-dir ${PROMPTS_INPUT_DIR} --output-dir ${PROMPTS_OUTPUT_DIR} --stamp ${PROMPTS_OUTPUT_DIR}/prompts.stamp
  DEPENDS ${PROMPTS_GENERATOR} ${PROMPTS_INPUTS}
  COMMENT "Generating the prompt tables from app/services/ai/prompts"
  VERBATIM)
add_custom_target(prompt_tables DEPENDS ${PROMPTS_OUTPUT_DIR}/prompts.stamp)

set_source_files_properties(${PROMPTS_OUTPUT} PROPERTIES GENERATED TRUE)
target_sources(app PRIVATE ${PROMPTS_OUTPUT})
add_dependencies(app prompt_tables)
