# Installing and packaging runline.
#
#   cmake --install build [--prefix P]    programs, menu entry, icons, licence and README
#   cd build && cpack -G DEB              runline_<version>_<arch>.deb for Debian
include(GNUInstallDirs)

install(TARGETS runline-export RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES LICENSE README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png" PATTERN "*.md")
# The show files the README and docs/show-file.md point to.
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

if(RUNLINE_GUI)
  install(TARGETS runline RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # The file name is the application id: Qt reports the executable's name to
  # Wayland and X11, so the desktop can match the window with this entry.
  install(FILES packaging/runline.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The theme's icons are drawn from the window's own 16 x 16 picture at build time.
  find_package(Qt6 REQUIRED COMPONENTS Gui)
  add_executable(runline-icon-png packaging/icon_png.cpp)
  target_include_directories(runline-icon-png PRIVATE src)
  target_link_libraries(runline-icon-png PRIVATE Qt6::Gui)
  runline_warnings(runline-icon-png)

  set(icon_dir ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(icon_sizes 16 32 48 64)
  list(TRANSFORM icon_sizes PREPEND ${icon_dir}/runline- OUTPUT_VARIABLE icon_files)
  list(TRANSFORM icon_files APPEND .png)
  add_custom_command(
    OUTPUT ${icon_files}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${icon_dir}
    COMMAND runline-icon-png ${icon_dir}
    DEPENDS runline-icon-png
    COMMENT "Drawing the icons")
  add_custom_target(runline_icons ALL DEPENDS ${icon_files})

  foreach(size IN LISTS icon_sizes)
    install(FILES ${icon_dir}/runline-${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME runline.png)
  endforeach()
endif()

# The Debian package. dpkg-shlibdeps (from dpkg-dev) finds the C, C++ and Qt
# packages the programs link; the font with Cyrillic for the captions is
# loaded at run time, so it is named here.
set(CPACK_PACKAGE_NAME runline)
set(CPACK_PACKAGE_VENDOR "the runline developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "the runline developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION "A red LED moving-message sign, 96 columns by 7 rows, in a window, playing
a fixed show of 19 effects. runline-export plays the same show without a
display and writes it as a trace, a PNG, an animated GIF or a C header.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
# Without Qt's Wayland plugin a Wayland session runs the window through XWayland,
# which a scaled screen enlarges blurred; X11 needs nothing more.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
include(CPack)
