# The installation: the application directory's programs and libraries, and
# the files placed beside them, copied into one flat folder, the install
# prefix (`cmake --install build --prefix /opt/zelvane/bin`). The tests'
# stand-ins that share the build's application directory stay out. The run
# command installs into a new folder and then switches its application
# directory to it (scripts/install.sh).
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX /opt/zelvane/bin CACHE PATH "The application directory the suite is installed into" FORCE)
endif()

# zv_app_file(FILE...): a file the build places in the application directory
# (a script, a link to a program) that is installed with the programs.
function(zv_app_file)
  set_property(GLOBAL APPEND PROPERTY ZV_APP_FILES ${ARGN})
endfunction()

# Whether TARGET is built only from sources of a tests/ folder: a stand-in
# that a test loads from the application directory.
function(zv_is_test_stand_in target out)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(stand_in TRUE)
  foreach(source ${sources})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${source_dir}/${source})
    endif()
    if(NOT source MATCHES "/tests/")
      set(stand_in FALSE)
    endif()
  endforeach()
  set(${out} ${stand_in} PARENT_SCOPE)
endfunction()

function(zv_install_rules)
  zv_targets_below(${CMAKE_SOURCE_DIR} targets)
  set(installed)
  foreach(target ${targets})
    get_target_property(imported ${target} IMPORTED)
    get_target_property(type ${target} TYPE)
    if(imported OR NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    if(type STREQUAL "EXECUTABLE")
      get_target_property(output_dir ${target} RUNTIME_OUTPUT_DIRECTORY)
    else()
      get_target_property(output_dir ${target} LIBRARY_OUTPUT_DIRECTORY)
    endif()
    get_target_property(excluded ${target} EXCLUDE_FROM_ALL)
    if(NOT output_dir STREQUAL ZV_APP_DIR OR excluded)
      continue()
    endif()
    zv_is_test_program(${target} test_program)
    zv_is_test_stand_in(${target} stand_in)
    if(test_program OR stand_in)
      continue()
    endif()
    list(APPEND installed ${target})
  endforeach()
  if(installed)
    install(TARGETS ${installed} RUNTIME DESTINATION . LIBRARY DESTINATION .)
  endif()
  # Links keep being links (file(INSTALL) copies a link as a link).
  get_property(files GLOBAL PROPERTY ZV_APP_FILES)
  if(files)
    install(FILES ${files} DESTINATION .)
  endif()
endfunction()
