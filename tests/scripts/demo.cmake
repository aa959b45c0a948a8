# `scripts/demo setwright` with stand-ins for what it builds and starts:
# Setwright's home folder lasts from run to run.
add_test(NAME scripts_demo_home
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/demo_home_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_demo_home PROPERTIES LABELS unit TIMEOUT 120)

# The demos with stand-ins that hang: whenever their program, simulator or
# JACK server or the script itself ends, nothing of them is left; a killed
# script's temporary folder goes at the next start.
add_test(NAME scripts_demo_end
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/demo_end_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_demo_end PROPERTIES LABELS unit TIMEOUT 480)

# The demo with the real JACK server and simulated room: at its end, however
# Roomwright ends, the terminal shows nothing but the script's own line. Where
# it may, it runs in a /dev/shm of its own, as the audio tests do: the JACK
# servers it starts register nowhere else.
set(own_shm)
if(ZEQ_PRIVATE_JACK)
  set(own_shm ${PROJECT_SOURCE_DIR}/tests/support/with_jack_server)
endif()
add_test(NAME scripts_demo_terminal
         COMMAND ${own_shm} /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/demo_terminal_test.py ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE:zeq-sim-room>)
set_tests_properties(scripts_demo_terminal PROPERTIES LABELS unit TIMEOUT 240)

# The demo with the real JACK server and simulated room, and a Roomwright
# killed in a cycle, which leaves the server waiting for it: from a JACK
# registry full of dead servers' entries, demo after demo starts and ends,
# however it ends (its JACK server or zeq-sim-room killed too), and leaves
# nothing in the registry or /dev/shm; the server that runs beside stays whole. In a
# /dev/shm of its own, so the machine's registry is never touched; skipped
# where this user may not make one.
add_test(NAME scripts_demo_registry
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/demo_registry_test.py ${PROJECT_SOURCE_DIR}
                 $<TARGET_FILE:zeq-sim-room>)
set_tests_properties(scripts_demo_registry PROPERTIES LABELS unit TIMEOUT 480 SKIP_RETURN_CODE 77)
