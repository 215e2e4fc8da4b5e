# Helpers shared by every folder's CMakeLists.txt.

# Adds each listed folder that has a CMakeLists.txt of its own, and recurses one
# level for folders such as server/ and client/ that only group subsystems.
function(melvorn_add_subdirectories)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    elseif(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
      file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${dir} ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*)
      list(SORT children)
      foreach(child ${children})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
          add_subdirectory(${dir}/${child})
        endif()
      endforeach()
    endif()
  endforeach()
endfunction()

# melvorn_add_test(NAME n SOURCES a.cpp ... LIBS lib ... [LABELS l ...] [LOCKS r ...] [TIMEOUT s])
# One GoogleTest binary; its cases are registered with CTest one by one.
# LOCKS names CTest resource locks (port2004 for anything that starts a server).
function(melvorn_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main pthread)
  target_compile_definitions(${T_NAME} PRIVATE
    MELVORN_RUN_DIR="${MELVORN_RUN_DIR}"
    MELVORN_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    MELVORN_FIXTURE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
  gtest_discover_tests(${T_NAME}
    WORKING_DIRECTORY ${MELVORN_RUN_DIR}
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${T_NAME}_TESTS)
  # The discovered cases get their properties from a script CTest reads after
  # the discovery's own: list values (several labels or locks) cannot pass
  # through the discovery's PROPERTIES unharmed.
  set(props "TIMEOUT ${T_TIMEOUT}")
  if(T_LABELS)
    string(APPEND props " LABELS \"${T_LABELS}\"")
  endif()
  if(T_LOCKS)
    string(APPEND props " RESOURCE_LOCK \"${T_LOCKS}\"")
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_properties.cmake)
  file(WRITE ${script}
    "if(${T_NAME}_TESTS)\n"
    "  set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES ${props})\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# Libraries from Debian's packages.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL REQUIRED IMPORTED_TARGET GLOBAL sdl)
pkg_check_modules(SDL_TTF IMPORTED_TARGET GLOBAL SDL_ttf)
pkg_check_modules(SDL_MIXER IMPORTED_TARGET GLOBAL SDL_mixer)
find_package(Threads REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL)

# melvorn_glob_sources(var dir [EXCLUDE name ...]): the .cpp files of one folder;
# new files are picked up on the next build without touching CMakeLists.txt.
function(melvorn_glob_sources var)
  cmake_parse_arguments(G "" "" "EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(ex ${G_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
  endforeach()
  list(SORT srcs)
  set(${var} ${srcs} PARENT_SCOPE)
endfunction()
