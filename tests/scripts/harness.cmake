# scripts/harness.sh: the processes it ends are the script's own children.
add_test(NAME scripts_harness_end
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/harness_end_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_harness_end PROPERTIES LABELS unit TIMEOUT 60)
