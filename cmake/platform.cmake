# Platform files: a source whose name ends in a platform suffix (before _test, _bench or _fuzz)
# is built only when the configuration has that platform part; every other source is neutral
# and always built. One table says which suffix is built when:
#   _posix   POSIX services (time, threads, paths, libraries)            every Unix build
#   _egl     headless OpenGL on EGL                                       every Unix build
#   _ft      text with FreeType and fontconfig                            every Unix build
#   _il      pictures through DevIL, bound at run time                    every Unix build
#   _x11     Xlib: windows, desktop capture, X errors                     ASHFX_X11
#   _glx     OpenGL in X windows                                          ASHFX_X11
#   _null    stands in for the window system in a build without one       NOT ASHFX_X11
#   _w32     Win32: services, windows, capture, pictures (WIC), text (GDI)   WIN32
#   _wgl     OpenGL in Win32 windows, and offscreen                        WIN32
# A Windows build has its own window system and none of the Unix parts (ASHFX_X11 is ignored).
set(ASHFX_PLATFORM_SUFFIXES posix egl ft il x11 glx null w32 wgl)
set(ASHFX_PLATFORMS)
if(WIN32)
  list(APPEND ASHFX_PLATFORMS w32 wgl)
else()
  if(UNIX)
    list(APPEND ASHFX_PLATFORMS posix egl ft il)
  endif()
  if(ASHFX_X11)
    list(APPEND ASHFX_PLATFORMS x11 glx)
  else()
    list(APPEND ASHFX_PLATFORMS null)
  endif()
endif()

# The platform suffix of a file name ("" for a neutral file).
function(ashfx_platform_of path out)
  get_filename_component(name ${path} NAME_WE)
  string(REGEX REPLACE "_(test|bench|fuzz)$" "" name "${name}")
  set(suffix "")
  if(name MATCHES "_([a-z0-9]+)$")
    list(FIND ASHFX_PLATFORM_SUFFIXES "${CMAKE_MATCH_1}" at)
    if(NOT at EQUAL -1)
      set(suffix "${CMAKE_MATCH_1}")
    endif()
  endif()
  set(${out} "${suffix}" PARENT_SCOPE)
endfunction()

# Keeps the neutral files of the list in var and the platform files this build has.
function(ashfx_select_platform_files var)
  set(kept)
  foreach(path ${${var}})
    ashfx_platform_of(${path} suffix)
    if(suffix STREQUAL "")
      list(APPEND kept ${path})
    else()
      list(FIND ASHFX_PLATFORMS "${suffix}" at)
      if(NOT at EQUAL -1)
        list(APPEND kept ${path})
      endif()
    endif()
  endforeach()
  set(${var} ${kept} PARENT_SCOPE)
endfunction()
