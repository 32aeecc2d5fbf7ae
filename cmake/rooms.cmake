# runline_rooms: scripts/check-rooms, run again whenever a source or the
# rooms' table changes. Every library of the core depends on it, so an
# include against the rooms fails the build before anything compiles.
file(GLOB_RECURSE runline_room_sources CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/*.h ${PROJECT_SOURCE_DIR}/src/*.cpp)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/rooms.checked
  COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/check-rooms
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_CURRENT_BINARY_DIR}/rooms.checked
  DEPENDS ${runline_room_sources} ${PROJECT_SOURCE_DIR}/docs/architecture.md
    ${PROJECT_SOURCE_DIR}/scripts/check-rooms
  COMMENT "Checking every include against the rooms of docs/architecture.md"
  VERBATIM)
add_custom_target(runline_rooms DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/rooms.checked)
