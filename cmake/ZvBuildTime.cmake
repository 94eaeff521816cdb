# What makes the suite build fast on a small machine.
#
# Precompiled headers: most sources are short and spend most of their compile
# time in the same standard headers (and the test programs in GoogleTest's).
# Three owners compile them once each, one for every set of code-generation
# flags the suite uses (libraries -fPIC, programs -fPIE, test programs -fPIE
# with GoogleTest), and every other target reuses its owner's header.
# ZV_PCH=OFF builds without them (to check that every source includes what
# it uses).
option(ZV_PCH "Precompile the headers most sources include" ON)

# Batches: the sources of each target are compiled a few at a time as one
# unit (CMake's unity build), so the headers they share are read once a
# batch. Sources whose file-local names collide with a neighbour's are
# compiled alone; cmake/unity_alone.txt lists them. ZV_UNITY=OFF compiles
# every source alone.
option(ZV_UNITY "Compile the sources of a target in batches" ON)
set(ZV_UNITY_BATCH 16 CACHE STRING "Sources in one batch")
if(ZV_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${ZV_UNITY_BATCH})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # In a batch GCC inlines across the sources and then reports string
    # concatenations as out of bounds or overflowing (wrongly: GCC 12 does
    # so for std::string operator+), and file-local types of one source as
    # used by another. Compiled alone (ZV_UNITY=OFF) the sources get these
    # checks.
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
      add_compile_options(-Wno-array-bounds -Wno-stringop-overflow)
    endif()
  endif()
endif()

# Test programs: their own sources (the cases, not the code under test) are
# compiled unoptimised, three times faster than at -O2; the libraries and
# programs they test keep the build type's optimisation.
# ZV_OPTIMIZE_TESTS=ON compiles them as the build type says.
option(ZV_OPTIMIZE_TESTS "Optimise the test programs' own sources" OFF)
set(zv_test_program_options)
if(NOT ZV_OPTIMIZE_TESTS)
  set(zv_test_program_options -O0)
endif()

set(zv_pch_headers
  <algorithm> <atomic> <chrono> <cstddef> <cstdint> <cstdio> <cstdlib>
  <cstring> <functional> <map> <memory> <mutex> <optional> <string>
  <string_view> <thread> <utility> <vector>)

# Every target made below DIR, its subfolders included.
function(zv_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zv_targets_below(${sub} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Marks the sources listed in cmake/unity_alone.txt (paths from the top of
# the tree, # comments) and the generated ones to be compiled alone.
function(zv_unity_alone)
  if(NOT CMAKE_UNITY_BUILD)
    return()
  endif()
  file(STRINGS ${CMAKE_SOURCE_DIR}/cmake/unity_alone.txt lines)
  set(alone)
  foreach(line ${lines})
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND alone ${CMAKE_SOURCE_DIR}/${line})
    endif()
  endforeach()
  zv_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(imported ${target} IMPORTED)
    get_target_property(type ${target} TYPE)
    if(imported OR type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source ${sources})
      if(NOT IS_ABSOLUTE ${source})
        set(source ${source_dir}/${source})
      endif()
      # Generated sources (tables of embedded files) are compiled alone too.
      string(FIND "${source}" "${CMAKE_BINARY_DIR}/" in_build)
      if(source IN_LIST alone OR in_build EQUAL 0)
        set_source_files_properties(${source} TARGET_DIRECTORY ${target}
          PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
      endif()
    endforeach()
  endforeach()
endfunction()

# Whether TARGET is a test program: an executable linking GoogleTest.
function(zv_is_test_program target out)
  set(${out} FALSE PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if("GTest::gtest" IN_LIST libraries OR "GTest::gtest_main" IN_LIST libraries)
      set(${out} TRUE PARENT_SCOPE)
    endif()
  endif()
endfunction()

function(zv_test_programs)
  if(NOT zv_test_program_options)
    return()
  endif()
  zv_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    zv_is_test_program(${target} test_program)
    if(test_program)
      target_compile_options(${target} PRIVATE ${zv_test_program_options})
    endif()
  endforeach()
endfunction()

function(zv_precompile_headers)
  if(NOT ZV_PCH)
    return()
  endif()
  set(owner_source ${CMAKE_BINARY_DIR}/pch/owner.cpp)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
  if(NOT EXISTS ${owner_source})
    file(WRITE ${owner_source} "int main() { return 0; }\n")
  endif()
  add_library(zv_pch_library STATIC ${owner_source})
  add_executable(zv_pch_program ${owner_source})
  add_executable(zv_pch_test ${owner_source})
  target_link_libraries(zv_pch_test PRIVATE GTest::gtest)
  foreach(owner zv_pch_library zv_pch_program zv_pch_test)
    set_target_properties(${owner} PROPERTIES EXCLUDE_FROM_ALL ON
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch
      ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/pch)
    target_precompile_headers(${owner} PRIVATE ${zv_pch_headers})
  endforeach()
  target_precompile_headers(zv_pch_test PRIVATE <gtest/gtest.h>)
  # Compiled as the test programs that reuse it.
  target_compile_options(zv_pch_test PRIVATE ${zv_test_program_options})

  zv_targets_below(${CMAKE_SOURCE_DIR} targets)
  foreach(target ${targets})
    if(target MATCHES "^zv_pch_")
      continue()
    endif()
    get_target_property(type ${target} TYPE)
    get_target_property(imported ${target} IMPORTED)
    if(imported)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(NOT sources)
      continue()
    endif()
    zv_is_test_program(${target} test_program)
    if(type STREQUAL "EXECUTABLE")
      if(test_program)
        target_precompile_headers(${target} REUSE_FROM zv_pch_test)
      else()
        target_precompile_headers(${target} REUSE_FROM zv_pch_program)
      endif()
    elseif(type MATCHES "^(SHARED|STATIC|MODULE|OBJECT)_LIBRARY$")
      target_precompile_headers(${target} REUSE_FROM zv_pch_library)
    endif()
  endforeach()
endfunction()
