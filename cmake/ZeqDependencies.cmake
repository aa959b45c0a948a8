# Debian's packages, found once for every target.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(PORTAUDIO REQUIRED IMPORTED_TARGET portaudio-2.0)
pkg_check_modules(HIDAPI REQUIRED IMPORTED_TARGET hidapi-hidraw)
pkg_check_modules(LIBLO REQUIRED IMPORTED_TARGET liblo)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
# The sound and MIDI system libraries under PortAudio and JUCE, whose own
# messages common/backend_quiet keeps off the terminal.
pkg_check_modules(ALSA REQUIRED IMPORTED_TARGET alsa)
pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)

# iniparser ships no pkg-config file.
find_path(INIPARSER_INCLUDE_DIR iniparser.h PATH_SUFFIXES iniparser REQUIRED)
find_library(INIPARSER_LIBRARY iniparser REQUIRED)
add_library(zeq::iniparser INTERFACE IMPORTED)
set_target_properties(zeq::iniparser PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${INIPARSER_INCLUDE_DIR}"
  INTERFACE_LINK_LIBRARIES "${INIPARSER_LIBRARY}")

find_package(JUCE CONFIG REQUIRED)
