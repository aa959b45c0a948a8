# Each program started by the source folder's script without a display says
# so, names that script, and ends with status 1 (tests/desktop runs the
# installed programs the same way).
foreach(started roomwright:scripts/run setwright:scripts/run-setwright)
  string(REPLACE ":" ";" started ${started})
  list(GET started 0 program)
  list(GET started 1 command)
  add_test(NAME ${program}_without_display
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/no_display_test.py $<TARGET_FILE:${program}> ${command})
  set_tests_properties(${program}_without_display PROPERTIES LABELS unit TIMEOUT 120)
endforeach()
