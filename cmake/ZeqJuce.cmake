# JUCE is compiled once, into the static library zeq_juce, which every
# JUCE-using target (programs and tests) links; zeq_juce_settings gives any
# target that compiles JUCE code itself the same settings.

set(ZEQ_JUCE_DEFINITIONS
  JUCE_MODAL_LOOPS_PERMITTED=1   # blocking dialogs and progress windows
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_STANDALONE_APPLICATION=1
  JUCE_REPORT_APP_USAGE=0
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

function(zeq_juce_settings target)
  target_compile_definitions(${target} PUBLIC ${ZEQ_JUCE_DEFINITIONS})
endfunction()

# Debian's JUCE uses the system's image and compression libraries.
pkg_check_modules(JUCE_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg zlib)

set(juce_modules
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  juce::juce_audio_basics juce::juce_audio_devices juce::juce_osc)

# Compiled from a patched copy (cmake/juce-patches/): the toolkit's strings
# decode UTF-8 strictly and copy what they size.
include(ZeqJuceModules)
zeq_juce_patch_modules(${juce_modules})

# The archive another build of this tree made (scripts/tsan hands over the one
# scripts/test built): JUCE compiles without sanitizers, to the same code in
# every build of one build type, so it need not compile again. The modules'
# headers, definitions and system libraries still come through; the archive
# links ahead of those libraries, where zeq_juce's own objects would.
set(ZEQ_JUCE_ARCHIVE "" CACHE FILEPATH
    "libzeq_juce.a of another build of this tree with the same build type, linked in place of compiling JUCE")
if(ZEQ_JUCE_ARCHIVE)
  if(NOT EXISTS "${ZEQ_JUCE_ARCHIVE}")
    message(FATAL_ERROR "ZEQ_JUCE_ARCHIVE: no such file: ${ZEQ_JUCE_ARCHIVE}")
  endif()
  foreach(module ${juce_modules})
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    if(module_sources)
      set_source_files_properties(${module_sources} PROPERTIES HEADER_FILE_ONLY ON)
    endif()
  endforeach()
endif()

add_library(zeq_juce STATIC)
target_link_libraries(zeq_juce
  PUBLIC
    ${ZEQ_JUCE_ARCHIVE}
  PRIVATE
    ${juce_modules}
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::JUCE_IMAGES)
zeq_juce_settings(zeq_juce)
set_target_properties(zeq_juce PROPERTIES LINKER_LANGUAGE CXX)
# JUCE is not ours to sanitize; built lean it compiles in a fraction of the time.
target_compile_options(zeq_juce PRIVATE -O1 -g0 -fno-sanitize=all -w)
# Consumers see JUCE's headers and definitions without compiling the modules again.
target_include_directories(zeq_juce INTERFACE
  $<TARGET_PROPERTY:zeq_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zeq_juce INTERFACE
  $<TARGET_PROPERTY:zeq_juce,COMPILE_DEFINITIONS>)
