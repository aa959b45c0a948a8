# Each program started without a display says so, names its start command,
# and ends with status 1.
foreach(started roomwright:scripts/run Setwright:scripts/run-setwright)
  string(REPLACE ":" ";" started ${started})
  list(GET started 0 program)
  list(GET started 1 command)
  string(TOLOWER ${program} lower)
  add_test(NAME ${lower}_without_display
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/no_display_test.py $<TARGET_FILE:${program}> ${command})
  set_tests_properties(${lower}_without_display PROPERTIES LABELS unit TIMEOUT 120)
endforeach()
