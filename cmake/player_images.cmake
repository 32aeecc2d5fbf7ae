# The ready-made players (firmware/board), built with avr-gcc for each chip
# of the boards' table and carried by the board room as data: a generated
# source defines board/player_images.h. Natively and in the page's build
# alike; without avr-gcc the room carries none and says so.
find_program(RUNLINE_AVR_GCC avr-gcc NO_CMAKE_FIND_ROOT_PATH)
find_program(RUNLINE_AVR_OBJCOPY avr-objcopy NO_CMAKE_FIND_ROOT_PATH)
find_program(RUNLINE_MAKE NAMES make gmake NO_CMAKE_FIND_ROOT_PATH)
if(NOT RUNLINE_AVR_GCC OR NOT RUNLINE_AVR_OBJCOPY OR NOT RUNLINE_MAKE)
  message(STATUS "avr-gcc not found: this build carries no board images (scripts/setup installs gcc-avr and avr-libc)")
  target_sources(runline_board PRIVATE src/board/player_images_none.cpp)
  return()
endif()

set(RUNLINE_PLAYER_IMAGES_DIR ${PROJECT_BINARY_DIR}/player_images)
file(GLOB player_sources LIST_DIRECTORIES false CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/firmware/board/* ${PROJECT_SOURCE_DIR}/firmware/src/*.h
  ${PROJECT_SOURCE_DIR}/firmware/src/runline_player.c ${PROJECT_SOURCE_DIR}/firmware/max7219/*.h
  ${PROJECT_SOURCE_DIR}/firmware/max7219/*.mk ${PROJECT_SOURCE_DIR}/firmware/serial/*.h
  ${PROJECT_SOURCE_DIR}/firmware/serial/*.mk)
set(player_bins)
set(player_mcus atmega328p atmega2560 atmega32u4)
foreach(mcu IN LISTS player_mcus)
  set(out ${RUNLINE_PLAYER_IMAGES_DIR}/${mcu})
  add_custom_command(OUTPUT ${out}/runline_board.bin ${out}/runline_board.elf
    COMMAND ${RUNLINE_MAKE} -s -C ${PROJECT_SOURCE_DIR}/firmware/board MCU=${mcu} O=${out} CFLAGS=-Werror
      CC=${RUNLINE_AVR_GCC} OBJCOPY=${RUNLINE_AVR_OBJCOPY} SIZE=true
    DEPENDS ${player_sources}
    COMMENT "The ready-made player for the ${mcu}"
    VERBATIM)
  list(APPEND player_bins ${out}/runline_board.bin)
endforeach()
add_custom_command(OUTPUT ${RUNLINE_PLAYER_IMAGES_DIR}/player_images.cpp
  COMMAND ${CMAKE_COMMAND} -DDIR=${RUNLINE_PLAYER_IMAGES_DIR} "-DMCUS=${player_mcus}"
    -P ${PROJECT_SOURCE_DIR}/cmake/embed_player_images.cmake
  DEPENDS ${player_bins} ${PROJECT_SOURCE_DIR}/cmake/embed_player_images.cmake
  VERBATIM)
target_sources(runline_board PRIVATE ${RUNLINE_PLAYER_IMAGES_DIR}/player_images.cpp)
