# The Windows program and its installer (included by app/CMakeLists.txt in a Windows build).
# ashfx.scr is a GUI program with its resources; it imports only system DLLs (the run-time is
# linked statically, see cmake/toolchain-mingw64.cmake).
add_executable(ashfx WIN32 ${MAIN_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/ashfx_w32.rc)
set_target_properties(ashfx PROPERTIES OUTPUT_NAME ashfx SUFFIX ".scr")
target_link_libraries(ashfx PRIVATE ashfx_shell user32 gdi32 shell32 advapi32)

# The installer (target "installer"): makensis (Debian's nsis) packs ashfx.scr with the artwork
# package that the native build makes (tools/pack, ASHFX_PACKAGE).
set(ASHFX_PACKAGE "${CMAKE_SOURCE_DIR}/build/app/ashfx.dat"
    CACHE FILEPATH "ashfx.dat made by the native build, for the Windows installer")
find_program(ASHFX_MAKENSIS makensis)
set(ASHFX_SETUP ${CMAKE_CURRENT_BINARY_DIR}/ashfx-setup.exe)
if(ASHFX_MAKENSIS)
  add_custom_command(OUTPUT ${ASHFX_SETUP}
    COMMAND ${CMAKE_COMMAND} -E echo "makensis: ${ASHFX_PACKAGE} and $<TARGET_FILE:ashfx>"
    COMMAND ${ASHFX_MAKENSIS} -V2 -NOCD "-DSCR=$<TARGET_FILE:ashfx>" "-DDAT=${ASHFX_PACKAGE}"
            "-DOUTFILE=${ASHFX_SETUP}" ${CMAKE_CURRENT_SOURCE_DIR}/install/ashfx.nsi
    DEPENDS ashfx ${ASHFX_PACKAGE} ${CMAKE_CURRENT_SOURCE_DIR}/install/ashfx.nsi
    VERBATIM)
  add_custom_target(installer DEPENDS ${ASHFX_SETUP})
else()
  add_custom_target(installer
    COMMAND ${CMAKE_COMMAND} -E echo "The installer needs makensis (Debian package nsis)"
    COMMAND ${CMAKE_COMMAND} -E false)
endif()
