# The Simplified-to-Traditional (Taiwan) dictionary asset, generated from Debian's OpenCC dictionaries
# (packages opencc and libopencc-data) into data/assets/opencc/s2twp.txt. Nothing of it is committed.
find_program(OPENCC_DICT_PROGRAM opencc_dict REQUIRED)
set(OPENCC_DICTIONARY_DIR /usr/share/opencc CACHE PATH "Folder holding OpenCC's .ocd2 dictionaries")

set(opencc_sources "")
foreach(name IN ITEMS STPhrases STCharacters TWPhrases TWVariants)
  list(APPEND opencc_sources ${OPENCC_DICTIONARY_DIR}/${name}.ocd2)
endforeach()

set(s2twp_asset ${TALLOWIN_DATA_DIR}/assets/opencc/s2twp.txt)
add_custom_command(
  OUTPUT ${s2twp_asset}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/make_s2twp.py
          --opencc-dict ${OPENCC_DICT_PROGRAM} --dict-dir ${OPENCC_DICTIONARY_DIR} --output ${s2twp_asset}
  DEPENDS ${CMAKE_SOURCE_DIR}/tools/make_s2twp.py ${opencc_sources}
  COMMENT "Generating assets/opencc/s2twp.txt from the OpenCC dictionaries"
  VERBATIM)
target_sources(app PRIVATE ${s2twp_asset})
