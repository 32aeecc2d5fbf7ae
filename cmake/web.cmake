# build-web/runline.html: one self-contained page. emcc compiles the core
# and the page's bindings to WebAssembly and its JavaScript loader; the page
# template takes both in, so the page needs no other file.
set(runline_web_exports
  _rl_press _rl_fire _rl_next_wake _rl_paint _rl_label_version _rl_label_look _rl_current_label
  _rl_error_count _rl_last_error _rl_play_effect _rl_step_effect _rl_toggle_pause _rl_paused _rl_caption
  _rl_text_buffer _rl_use_text _rl_effect_tip _rl_show_buffer _rl_use_show _rl_picture
  _rl_serial_take _rl_serial_frame_size _rl_serial_due
  _rl_edit_clear _rl_edit_add _rl_edit_text _rl_edit_use _rl_edit_refused_item _rl_edit_read _rl_edit_count
  _rl_edit_effect _rl_edit_times _rl_edit_words _rl_edit_notes _rl_edit_tail _rl_effect_absent _rl_use_language _rl_localized
  _rle_input _rle_use _rle_gif _rle_board_header _rle_picture _rle_png _rle_output _rle_output_size _rle_failure)
list(JOIN runline_web_exports "," runline_web_exports)

add_executable(runline_web src/web/bindings.cpp src/web/encoder_bindings.cpp)
target_link_libraries(runline_web PRIVATE runline_web_host runline_web_downloads)
runline_warnings(runline_web)
target_link_options(runline_web PRIVATE
  -sMODULARIZE=1 -sEXPORT_NAME=RunlineModule -sENVIRONMENT=web,worker
  -sFILESYSTEM=0 -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=65536 -sINITIAL_MEMORY=1048576 -sMALLOC=emmalloc
  --js-library ${PROJECT_SOURCE_DIR}/src/web/downloads_library.js
  "-sEXPORTED_FUNCTIONS=[${runline_web_exports}]")
set_target_properties(runline_web PROPERTIES LINK_DEPENDS ${PROJECT_SOURCE_DIR}/src/web/downloads_library.js)

# The window's texts and layout come from the core's table: a small program
# of the core, run under node at build time, writes them into the template.
find_program(RUNLINE_NODE NAMES node nodejs REQUIRED)
add_executable(runline_page_parts src/web/page_parts.cpp src/web/page_text.cpp)
target_link_libraries(runline_page_parts PRIVATE runline_core)
runline_warnings(runline_page_parts)
target_link_options(runline_page_parts PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sALLOW_MEMORY_GROWTH=1
  -sSINGLE_FILE=1)  # node would otherwise fetch the .wasm as a URL

# The page's script is kept as modules, one a part of the page; they are
# joined into the template before its texts are written, texts in them too.
file(GLOB runline_page_modules CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/web/page/*.js)
set(runline_joined ${PROJECT_BINARY_DIR}/page-joined.html)
add_custom_command(OUTPUT ${runline_joined}
  COMMAND ${RUNLINE_NODE} ${PROJECT_SOURCE_DIR}/cmake/join_page.mjs ${PROJECT_SOURCE_DIR}/src/web/page.html
    ${runline_joined}
  DEPENDS ${PROJECT_SOURCE_DIR}/src/web/page.html ${runline_page_modules} ${PROJECT_SOURCE_DIR}/cmake/join_page.mjs
  COMMENT "Joining the page's script modules into the page")

set(runline_template ${PROJECT_BINARY_DIR}/page.html)
add_custom_command(OUTPUT ${runline_template}
  COMMAND ${RUNLINE_NODE} $<TARGET_FILE:runline_page_parts> ${runline_joined} ${runline_template}
  DEPENDS runline_page_parts ${runline_joined}
  COMMENT "Writing the window's texts into the page")

set(runline_page ${PROJECT_BINARY_DIR}/runline.html)
add_custom_command(OUTPUT ${runline_page}
  COMMAND ${RUNLINE_NODE} ${PROJECT_SOURCE_DIR}/cmake/inline_page.mjs ${runline_template}
    $<TARGET_FILE:runline_web> $<TARGET_FILE_DIR:runline_web>/runline_web.wasm ${runline_page}
  DEPENDS runline_web ${runline_template} ${PROJECT_SOURCE_DIR}/cmake/inline_page.mjs
  COMMENT "Putting the show's script and WebAssembly into runline.html")
add_custom_target(runline_html ALL DEPENDS ${runline_page})
