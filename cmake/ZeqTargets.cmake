# zeq_add_library(<name> [DEPS <targets>...])
# A static library of every C and C++ source in the calling folder (sub-folders excluded).
# Nothing is created while the folder has no source yet.
function(zeq_add_library name)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  if(L_DEPS)
    target_link_libraries(${name} PUBLIC ${L_DEPS})
  endif()
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt.
function(zeq_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  foreach(child ${children})
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# zeq_widget_code(<target>): in the checking builds, code made mostly of JUCE
# widgets compiles at -O1, which takes about half the time of -O2 here: the
# toolkit's inline code is most of what gets optimised, and none of it is a
# hot path (the signal processing lives in common/ and render/, kept at -O2).
function(zeq_widget_code target)
  if(ZEQ_SANITIZE OR ZEQ_TSAN)
    target_compile_options(${target} PRIVATE -O1)
  endif()
endfunction()

# zeq_unity(<target> [ALONE <sources>...]): the target's sources compile in
# batches of eight, one compile per batch: parsing JUCE's headers is most of
# what each of its sources costs on its own. Sources whose file-local names
# repeat those of others are listed ALONE and compile by themselves.
option(ZEQ_UNITY "Compile the JUCE-using libraries in batches" ON)
function(zeq_unity target)
  cmake_parse_arguments(U "" "" "ALONE" ${ARGN})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${ZEQ_UNITY} UNITY_BUILD_BATCH_SIZE 8)
  if(U_ALONE)
    set_source_files_properties(${U_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
