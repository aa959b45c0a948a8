# The toolkit's patches apply exactly or the configure step fails.
add_test(NAME cmake_juce_patches
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/juce_patches_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(cmake_juce_patches PROPERTIES LABELS unit TIMEOUT 120)
