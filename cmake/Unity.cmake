# Unity builds: each target's C++ sources are compiled in batches, one compiler run per batch, so
# the headers that a target's sources share are parsed once per batch instead of once per source.
# Measured on the engine and the glasses drivers with their tests: a third of the CPU time.
#
# CMake's own UNITY_BUILD writes absolute paths into its batch files, so another clone of the
# project would miss the compiler cache for every batch. The batches here name their sources
# relative to the batch's folder, which keeps them the same bytes in every clone (the build
# folders lie inside the checkout).
#
# A source joins no batch where it sets compile properties of its own, is generated, includes a
# window system's headers, declares a QObject (Qt's moc reads it) or says
# SKIP_UNITY_BUILD_INCLUSION. -DNV_UNITY=OFF compiles every source on its own, for a quicker
# rebuild of one file.
option(NV_UNITY "Compile each target's sources in batches" ON)
set(NV_UNITY_BATCH 16 CACHE STRING "Most sources in one batch of a unity build")

set(nv_unity_source_properties COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
                               SKIP_UNITY_BUILD_INCLUSION GENERATED HEADER_FILE_ONLY)

# nv_unity_sources(TARGET OUT): the target's sources that may join a batch.
function(nv_unity_sources target out)
  set(${out} "" PARENT_SCOPE)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
    return()
  endif()
  get_target_property(source_dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(eligible "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${source_dir}" NORMALIZE OUTPUT_VARIABLE path)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${path}" NORMALIZE inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${path}" NORMALIZE generated)
    if(NOT inside OR generated)
      continue()
    endif()
    set(own OFF)
    foreach(property IN LISTS nv_unity_source_properties)
      get_source_file_property(value "${path}" TARGET_DIRECTORY ${target} ${property})
      if(value)
        set(own ON)
      endif()
    endforeach()
    # The window systems' headers define macros and short names (None, Bool, Window, near,
    # ERROR) that clash with the code of other sources: a source that includes them, or our
    # headers over them, compiles on its own.
    file(STRINGS "${path}" platform LIMIT_COUNT 1
         REGEX "^#include [<\"]([^>\"]*(X11/|x11|win32)|windows\\.h|winsock2\\.h)")
    # Qt's moc reads a source that declares a QObject of its own, and that source includes the
    # moc's output by its own name.
    file(STRINGS "${path}" qobject LIMIT_COUNT 1 REGEX "Q_OBJECT|^#include \"[^\"]*\\.moc\"")
    if(NOT own AND NOT platform AND NOT qobject)
      list(APPEND eligible "${path}")
    endif()
  endforeach()
  set(${out} "${eligible}" PARENT_SCOPE)
endfunction()

# nv_unity_target(TARGET SOURCES...): puts the given sources of the target into batches.
function(nv_unity_target target)
  set(eligible ${ARGN})
  list(LENGTH eligible count)
  if(count LESS 2)
    return()
  endif()

  # Batches of even size, none over NV_UNITY_BATCH.
  math(EXPR batches "(${count} + ${NV_UNITY_BATCH} - 1) / ${NV_UNITY_BATCH}")
  math(EXPR per_batch "(${count} + ${batches} - 1) / ${batches}")
  set(folder "${CMAKE_BINARY_DIR}/unity/${target}")
  set(n 0)
  set(text "")
  set(in_batch 0)
  set(batch_files "")
  foreach(path IN LISTS eligible)
    file(RELATIVE_PATH relative "${folder}" "${path}")
    string(APPEND text "#include \"${relative}\"\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL per_batch)
      list(APPEND batch_files "${folder}/${target}_${n}.cpp")
      file(CONFIGURE OUTPUT "${folder}/${target}_${n}.cpp" CONTENT "${text}" @ONLY)
      math(EXPR n "${n} + 1")
      set(text "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    list(APPEND batch_files "${folder}/${target}_${n}.cpp")
    file(CONFIGURE OUTPUT "${folder}/${target}_${n}.cpp" CONTENT "${text}" @ONLY)
  endif()
  set_source_files_properties(${eligible} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${batch_files})
  # A batch's sources are not its main file: GCC would warn of every type of an anonymous
  # namespace that one of them uses in a member.
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()

# nv_unity_build(): batches every target of the project; called once all folders are in.
function(nv_unity_build)
  if(NOT NV_UNITY)
    return()
  endif()
  set(folders "${PROJECT_SOURCE_DIR}")
  set(all_targets "")
  set(all_sources "")
  while(folders)
    list(POP_FRONT folders folder)
    get_property(targets DIRECTORY "${folder}" PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      nv_unity_sources(${target} sources_${target})
      list(APPEND all_targets ${target})
      list(APPEND all_sources ${sources_${target}})
    endforeach()
    get_property(children DIRECTORY "${folder}" PROPERTY SUBDIRECTORIES)
    list(APPEND folders ${children})
  endwhile()
  # A source that several targets compile stays on its own: HEADER_FILE_ONLY, which keeps a
  # batched source from being compiled twice, holds for every target of its folder.
  list(SORT all_sources)
  set(shared "")
  set(previous "")
  foreach(path IN LISTS all_sources)
    if(path STREQUAL previous)
      list(APPEND shared "${path}")
    endif()
    set(previous "${path}")
  endforeach()
  foreach(target IN LISTS all_targets)
    set(sources ${sources_${target}})
    if(shared AND sources)
      list(REMOVE_ITEM sources ${shared})
    endif()
    nv_unity_target(${target} ${sources})
  endforeach()
endfunction()
