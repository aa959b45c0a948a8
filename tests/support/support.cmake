zeq_test(scripted_dialogs_test SOURCES ScriptedDialogsTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)
zeq_test(inline_task_runner_test SOURCES InlineTaskRunnerTest.cpp LIBS zeq_test_dialogs LABELS gui JUCE)

# Names the sound devices in Roomwright's preferences of the current home (scripts/demo).
add_executable(zeq-demo-preferences ${CMAKE_CURRENT_LIST_DIR}/demo_preferences.cpp)
target_include_directories(zeq-demo-preferences PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(zeq-demo-preferences PRIVATE roomwright_lib)

# The selection shared test programs make of their tests.
zeq_test(test_selection_test SOURCES TestSelectionTest.cpp LABELS unit)

# The memory folder of the save campaigns, and the left folders it removes.
zeq_test(ram_temp_folder_test SOURCES RamTempFolderTest.cpp LABELS unit)

# The test's own reading of the display, and its input there, over a
# connection of its own, and the first frames of new windows over another
# (the X headers stay in this library's sources).
add_library(zeq_xscreen STATIC ${CMAKE_CURRENT_LIST_DIR}/XScreen.cpp ${CMAKE_CURRENT_LIST_DIR}/FirstFrames.cpp)
target_include_directories(zeq_xscreen PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(zeq_xscreen PUBLIC device X11::X11 X11::Xtst Threads::Threads)
# ... while other clients' windows come and go.
zeq_test(xscreen_test SOURCES XScreenTest.cpp LIBS zeq_xscreen LABELS gui ALONE XScreenTest.cpp OWN_DISPLAY)

# The audio tests' wrapper never mounts over its caller's /dev/shm.
add_test(NAME with_jack_server_test COMMAND ${CMAKE_CURRENT_LIST_DIR}/with_jack_server_test.sh)
set_tests_properties(with_jack_server_test PROPERTIES LABELS unit TIMEOUT 60 SKIP_RETURN_CODE 77)
