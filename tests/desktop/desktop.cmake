# What cmake --install installs of this build, staged as a packager stages it
# (prefix /usr, DESTDIR) into a folder of these tests' own, once for all
# the tests that read it: the programs, their desktop entries and icons and
# nothing else; each staged program started without a display; and the
# staged Roomwright started on the display.
set(desktop_stage ${PROJECT_BINARY_DIR}/tests/desktop/stage)
add_test(NAME desktop_stage
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/stage_install.sh ${CMAKE_COMMAND} ${PROJECT_BINARY_DIR} ${desktop_stage})
set_tests_properties(desktop_stage PROPERTIES LABELS unit TIMEOUT 120 FIXTURES_SETUP desktop_stage)

add_test(NAME desktop_install
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/install_test.py ${desktop_stage} /usr)
set_tests_properties(desktop_install PROPERTIES LABELS unit TIMEOUT 120 FIXTURES_REQUIRED desktop_stage
                     SKIP_RETURN_CODE 77)

# Without a display, an installed program names what its user can run: itself.
foreach(program roomwright setwright)
  add_test(NAME desktop_installed_${program}_without_display
           COMMAND /usr/bin/python3 ${PROJECT_SOURCE_DIR}/tests/ui/no_display_test.py
                   ${desktop_stage}/usr/bin/${program})
  set_tests_properties(desktop_installed_${program}_without_display PROPERTIES LABELS unit TIMEOUT 120
                       FIXTURES_REQUIRED desktop_stage)
endforeach()

zeq_test(desktop_installed_roomwright SOURCES InstalledRoomwrightTest.cpp LIBS zeq_juce zeq_xscreen LABELS gui OWN_DISPLAY
         DEFINES ZEQ_TEST_STAGE="${desktop_stage}" ZEQ_TEST_SOURCE_TREE="${PROJECT_SOURCE_DIR}"
                 ZEQ_TEST_BUILD_TREE="${PROJECT_BINARY_DIR}")
set_tests_properties(desktop_installed_roomwright PROPERTIES FIXTURES_REQUIRED desktop_stage)
set_property(TEST desktop_installed_roomwright APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
