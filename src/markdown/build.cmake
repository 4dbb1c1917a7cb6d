# The emoji shortcode table is generated from the pinned gemoji package
# (src/markdown/emoji, installed by scripts/install-deps with npm ci).
find_program(NODE_EXECUTABLE node REQUIRED)
set(VELLORA_EMOJI_DIR ${CMAKE_SOURCE_DIR}/src/markdown/emoji)
set(VELLORA_EMOJI_TABLE ${CMAKE_BINARY_DIR}/generated/markdown/emoji_table.cpp)
add_custom_command(
  OUTPUT ${VELLORA_EMOJI_TABLE}
  COMMAND ${NODE_EXECUTABLE} ${VELLORA_EMOJI_DIR}/generate.mjs ${VELLORA_EMOJI_TABLE}
  WORKING_DIRECTORY ${VELLORA_EMOJI_DIR}
  DEPENDS ${VELLORA_EMOJI_DIR}/generate.mjs ${VELLORA_EMOJI_DIR}/package-lock.json
  COMMENT "Generating the emoji shortcode table"
  VERBATIM)
target_sources(vellora_markdown PRIVATE ${VELLORA_EMOJI_TABLE})
