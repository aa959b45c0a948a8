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

add_library(zeq_juce STATIC)
target_link_libraries(zeq_juce
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_osc
  PUBLIC
    juce::juce_recommended_config_flags
    PkgConfig::JUCE_IMAGES
    Threads::Threads)
zeq_juce_settings(zeq_juce)
# JUCE is not ours to sanitize; built lean it compiles in a fraction of the time.
target_compile_options(zeq_juce PRIVATE -O1 -g0 -fno-sanitize=all -w)
# Consumers see JUCE's headers and definitions without compiling the modules again.
target_include_directories(zeq_juce INTERFACE
  $<TARGET_PROPERTY:zeq_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(zeq_juce INTERFACE
  $<TARGET_PROPERTY:zeq_juce,COMPILE_DEFINITIONS>)

# Parsing JUCE's headers is most of the time a JUCE-using source takes to
# compile, so targets that include them get the headers precompiled. One
# precompiled header serves every target compiled with the same flags: one
# for the libraries, and the tests' (which are compiled otherwise) from their
# shared main.
option(ZEQ_PCH "Precompile JUCE's headers for the targets that include them" ON)

# The libraries' donor: compiled as they are, it holds nothing else.
if(ZEQ_PCH)
  file(WRITE ${PROJECT_BINARY_DIR}/zeq_juce_pch.cpp "// Holds the libraries' precompiled JUCE headers.\n")
  add_library(zeq_juce_pch OBJECT ${PROJECT_BINARY_DIR}/zeq_juce_pch.cpp)
  target_link_libraries(zeq_juce_pch PRIVATE zeq_juce)
  target_precompile_headers(zeq_juce_pch PRIVATE <juce_gui_basics/juce_gui_basics.h>)
endif()

# zeq_juce_pch(<target> [DONOR | REUSE_FROM <donor>]): the libraries' headers
# by default; DONOR builds the target's own.
function(zeq_juce_pch target)
  cmake_parse_arguments(P "DONOR" "REUSE_FROM" "" ${ARGN})
  if(NOT ZEQ_PCH)
    return()
  endif()
  if(P_REUSE_FROM)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
  elseif(P_DONOR)
    target_precompile_headers(${target} PRIVATE <juce_gui_basics/juce_gui_basics.h>)
  else()
    target_precompile_headers(${target} REUSE_FROM zeq_juce_pch)
  endif()
endfunction()
