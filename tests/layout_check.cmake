# The source tree keeps its conventions (run by ctest as Layout.*): platform-neutral engine
# files include no platform header; file-static names are static, not in anonymous namespaces,
# and file-local types have names of their own across the engine (two with one name would be one
# type to the linker); headers marked _internal.h are included only inside the engine and by
# the tests that check internals on purpose. Usage: cmake -DROOT=<source dir> -P layout_check.cmake
cmake_minimum_required(VERSION 3.16)
set(internal_users tests/base_paths_test.cpp tests/image_devil_test.cpp tests/canvas_hostile_test.cpp)
set(platform_headers "<X11/" "<GL/glx" "<EGL/" "<ft2build" "<fontconfig/" "<unistd" "<pthread" "<dlfcn"
    "<sys/" "<dirent" "<sched" "<fcntl" "<windows" "<wincodec" "<ddraw" "<shlobj" "<GL/wgl")
set(problems "")

file(GLOB_RECURSE engine_files RELATIVE ${ROOT} ${ROOT}/engine/*.cpp ${ROOT}/engine/*.h)
set(types "")
foreach(f ${engine_files})
  file(READ ${ROOT}/${f} text)
  get_filename_component(name ${f} NAME_WE)
  if(NOT name MATCHES "_(posix|x11|glx|egl|ft|il|null|w32|wgl)(_internal)?$")
    foreach(h ${platform_headers})
      string(FIND "${text}" "#include ${h}" at)
      if(NOT at EQUAL -1)
        string(APPEND problems "${f}: a platform-neutral file includes ${h}\n")
      endif()
    endforeach()
  endif()
  if(text MATCHES "\nnamespace {")
    string(APPEND problems "${f}: an anonymous namespace (file-static names are declared static)\n")
  endif()
  string(REGEX MATCHALL "\n(struct|class) local[A-Za-z0-9_]+" found "${text}")
  foreach(t ${found})
    string(REGEX REPLACE "\n(struct|class) " "" t "${t}")
    list(FIND types "${t}" at)
    if(NOT at EQUAL -1)
      string(APPEND problems "${f}: the file-local type ${t} has a name another engine file uses\n")
    endif()
    list(APPEND types "${t}")
  endforeach()
endforeach()

file(GLOB_RECURSE outside RELATIVE ${ROOT} ${ROOT}/app/*.cpp ${ROOT}/app/*.h ${ROOT}/tools/*.cpp ${ROOT}/tools/*.h
     ${ROOT}/tests/*.cpp ${ROOT}/tests/*.h ${ROOT}/bench/*.cpp ${ROOT}/fuzz/*.cpp)
foreach(f ${outside})
  file(READ ${ROOT}/${f} text)
  if(text MATCHES "#include \"[a-z]+/[a-z0-9_]+_internal\\.h\"")
    list(FIND internal_users ${f} at)
    if(at EQUAL -1)
      string(APPEND problems "${f}: includes an engine-internal header\n")
    endif()
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "layout:\n${problems}")
endif()
message(STATUS "layout: conventions kept")
