# Compiles a target's sources in batches, a few files to a translation unit:
# the headers every file includes are then parsed and instantiated once a
# batch instead of once a file. cmake/unity_batches.py forms the batches per
# folder, keeping files whose file-local names clash apart. A batch includes
# its files by a path relative to an include root, so two clones at
# different paths produce identical batches and share the compiler cache
# (CMake's own unity build writes absolute paths).
#
#   lumenfold_unity(target ROOT <dir> [SKIP file-name...])
find_package(Python3 COMPONENTS Interpreter)
option(LUMENFOLD_UNITY "Compile sources in batches" ${Python3_Interpreter_FOUND})
set(LUMENFOLD_UNITY_BATCH 8 CACHE STRING "Source files per batch")

function(lumenfold_unity target)
  cmake_parse_arguments(arg "" "ROOT" "SKIP" ${ARGN})
  if(NOT LUMENFOLD_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files "")
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(GET path FILENAME name)
    if(NOT name IN_LIST arg_SKIP)
      list(APPEND files ${path})
    endif()
  endforeach()
  # A file's local names decide its batch, so an edit forms the batches anew.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${files} ${PROJECT_SOURCE_DIR}/cmake/unity_batches.py)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/cmake/unity_batches.py
      ${arg_ROOT} ${LUMENFOLD_UNITY_BATCH} ${files}
    OUTPUT_VARIABLE output COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" lines "${output}")
  set(batches "")
  set(number 0)
  foreach(line IN LISTS lines)
    if(line STREQUAL "")
      continue()
    endif()
    string(REPLACE "|" ";" entries "${line}")
    set(content "")
    set(batch_files "")
    foreach(entry IN LISTS entries)
      string(REPLACE ":" ";" parts "${entry}")
      list(GET parts 0 path)
      list(LENGTH parts count)
      cmake_path(RELATIVE_PATH path BASE_DIRECTORY ${arg_ROOT} OUTPUT_VARIABLE relative)
      string(APPEND content "#include \"${relative}\"\n")
      if(count GREATER 1)
        list(GET parts 1 macros)
        string(REPLACE "," ";" macros "${macros}")
        foreach(macro IN LISTS macros)
          string(APPEND content "#undef ${macro}\n")
        endforeach()
      endif()
      list(APPEND batch_files ${path})
    endforeach()
    list(LENGTH batch_files size)
    if(size GREATER 1)
      set(batch ${CMAKE_CURRENT_BINARY_DIR}/unity/${target}/batch_${number}.cpp)
      math(EXPR number "${number} + 1")
      file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
      set_source_files_properties(${batch_files} TARGET_DIRECTORY ${target}
        PROPERTIES HEADER_FILE_ONLY ON)
      list(APPEND batches ${batch})
    endif()
  endforeach()
  target_sources(${target} PRIVATE ${batches})
  target_include_directories(${target} PRIVATE ${arg_ROOT})
  # GCC takes every included file for a header and warns of the anonymous
  # types its coroutine frames hold.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
