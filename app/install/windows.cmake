# The Windows program and its installer (included by app/CMakeLists.txt in a Windows build).
# ashfx.scr is a GUI program with its resources; it imports only system DLLs (the run-time is
# linked statically, see cmake/toolchain-mingw64.cmake).
set(ASHFX_ICON_RC ${CMAKE_CURRENT_BINARY_DIR}/ashfx_icon.rc)
include(${CMAKE_CURRENT_SOURCE_DIR}/install/icon.cmake)
add_executable(ashfx WIN32 ${MAIN_SOURCES} ${CMAKE_CURRENT_SOURCE_DIR}/ashfx_w32.rc)
target_include_directories(ashfx PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
set_target_properties(ashfx PROPERTIES OUTPUT_NAME ashfx SUFFIX ".scr")
target_link_libraries(ashfx PRIVATE ashfx_shell user32 gdi32 shell32 advapi32)

# The installer (target "installer", built with everything when makensis and the package are
# there): makensis (Debian's nsis) packs ashfx.scr with the artwork package that the native
# build makes. Its name says neither "setup" nor "install", which would make Windows apply
# installer compatibility shims to it.
if(ASHFX_NATIVE_BUILD)
  set(ASHFX_PACKAGE_DEFAULT "${ASHFX_NATIVE_BUILD}/app/ashfx.dat")
else()
  set(ASHFX_PACKAGE_DEFAULT "${CMAKE_SOURCE_DIR}/build/app/ashfx.dat")
endif()
set(ASHFX_PACKAGE "${ASHFX_PACKAGE_DEFAULT}"
    CACHE FILEPATH "ashfx.dat made by the native build, for the Windows installer")
find_program(ASHFX_MAKENSIS makensis)
set(ASHFX_SETUP ${CMAKE_CURRENT_BINARY_DIR}/pyrelume-win64.exe)
if(ASHFX_MAKENSIS AND EXISTS "${ASHFX_PACKAGE}")
  add_custom_command(OUTPUT ${ASHFX_SETUP}
    COMMAND ${ASHFX_MAKENSIS} -V2 -NOCD "-DSCR=$<TARGET_FILE:ashfx>" "-DDAT=${ASHFX_PACKAGE}"
            "-DOUTFILE=${ASHFX_SETUP}" ${CMAKE_CURRENT_SOURCE_DIR}/install/ashfx.nsi
    DEPENDS ashfx ${ASHFX_PACKAGE} ${CMAKE_CURRENT_SOURCE_DIR}/install/ashfx.nsi
    VERBATIM)
  add_custom_target(installer ALL DEPENDS ${ASHFX_SETUP})
else()
  if(NOT ASHFX_MAKENSIS)
    set(why "makensis is missing (Debian package nsis)")
  else()
    set(why "the package ${ASHFX_PACKAGE} is missing: build it natively first (tools/pack), or set ASHFX_PACKAGE")
  endif()
  message(STATUS "ashfx: no installer: ${why}")
  add_custom_target(installer COMMAND ${CMAKE_COMMAND} -E echo "No installer: ${why}"
                    COMMAND ${CMAKE_COMMAND} -E false)
endif()
set_target_properties(installer PROPERTIES ASHFX_OUTPUT ${ASHFX_SETUP} ASHFX_PACKAGE ${ASHFX_PACKAGE})
