# Each program started without a display says so and ends with status 1.
foreach(program roomwright Setwright)
  string(TOLOWER ${program} lower)
  add_test(NAME ${lower}_without_display
           COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/no_display_test.py $<TARGET_FILE:${program}>)
  set_tests_properties(${lower}_without_display PROPERTIES LABELS unit TIMEOUT 120)
endforeach()
