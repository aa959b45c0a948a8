# scripts/plain-link-check on a build folder configured but not built: it
# fails, saying it found nothing to check.
add_test(NAME scripts_plain_link_check_unbuilt
         COMMAND /bin/bash ${CMAKE_CURRENT_LIST_DIR}/plain_link_check_test.sh ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_plain_link_check_unbuilt PROPERTIES LABELS unit TIMEOUT 60)
