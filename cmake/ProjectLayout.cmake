# An area folder of the project (platform, core, service, ...): it must be
# there with its CMakeLists.txt, or the configure step stops and says so.
function(add_project_area dir)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "The area folder ${dir}/ (with its CMakeLists.txt) is missing from ${PROJECT_SOURCE_DIR}.")
  endif()
  add_subdirectory(${dir})
endfunction()

# The immediate subfolders of the current source folder that hold a CMakeLists.txt.
function(list_cmake_subdirectories out)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
       ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(found)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      list(APPEND found ${child})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Libraries are split by area: every subfolder of a library folder that holds a
# CMakeLists.txt defines the static library <prefix>_<subfolder>, and the folder's
# umbrella target (an INTERFACE library named <prefix>) links all of them.
function(add_area_libraries prefix)
  add_library(${prefix} INTERFACE)
  list_cmake_subdirectories(areas)
  foreach(area ${areas})
    add_subdirectory(${area})
    target_link_libraries(${prefix} INTERFACE ${prefix}_${area})
  endforeach()
endfunction()

# Adds every immediate subfolder that holds a CMakeLists.txt.
function(add_all_subdirectories)
  list_cmake_subdirectories(children)
  foreach(child ${children})
    add_subdirectory(${child})
  endforeach()
endfunction()

# One static library of an area: every .cpp and .c file of the folder (and its subfolders).
function(add_area_library name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # An area being started: keep the tree configurable until its first source lands.
    set(sources ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
    file(WRITE ${sources} "// no sources yet\n")
  endif()
  add_library(${name} STATIC ${sources})
  target_link_libraries(${name} PUBLIC project_options ${ARGN})
endfunction()

# A sanitized build runs its tests several times slower: each test's time
# limit grows with it, so a slow machine does not fail what is only slow.
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize")
  set(TEST_TIMEOUT_SCALE 3)
else()
  set(TEST_TIMEOUT_SCALE 1)
endif()

# A test's time limit in seconds, scaled for the build it runs in.
function(test_timeout out seconds)
  math(EXPR scaled "${seconds} * ${TEST_TIMEOUT_SCALE}")
  set(${out} ${scaled} PARENT_SCOPE)
endfunction()

# One GoogleTest executable registered with ctest; every test case becomes a ctest test.
function(add_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB_RECURSE T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(NOT T_SOURCES)
    message(STATUS "${name}: no test sources yet")
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE project_options testsupport GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  # Table cases without a name of their own are numbered: their printed
  # values may hold addresses, which would rename the test at every discovery.
  test_timeout(timeout 120)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
                       PROPERTIES TIMEOUT ${timeout})
endfunction()
