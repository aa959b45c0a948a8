# `scripts/demo setwright` with stand-ins for what it builds and starts:
# Setwright's home folder lasts from run to run.
add_test(NAME scripts_demo_home
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/demo_home_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_demo_home PROPERTIES LABELS unit TIMEOUT 120)
