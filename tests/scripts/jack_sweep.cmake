# scripts/jack-sweep in a PID namespace of its own, beside a JACK server that
# runs: the server stays whole and reachable. In a /dev/shm of its own;
# skipped where this user may not make one or a PID namespace.
add_test(NAME scripts_jack_sweep_namespace
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/sweep_namespace_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_jack_sweep_namespace PROPERTIES LABELS unit TIMEOUT 120 SKIP_RETURN_CODE 77)

# start_jack_server where the server cannot start: a server that ends before
# it is up, a registry cut short. In a /dev/shm of its own; skipped where this
# user may not make one.
add_test(NAME scripts_jack_start
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/jack_start_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_jack_start PROPERTIES LABELS unit TIMEOUT 240 SKIP_RETURN_CODE 77)

# scripts/jack-sweep over what ended JACK servers left: the semaphores of a
# server of the project's stopped with a client open go, a killed one's entry
# and files go; what a server not the project's left stays, and servers that
# run, one named as a swept one and more among them, stay whole and
# reachable. In a /dev/shm of its own; skipped where this user may not make
# one.
add_test(NAME scripts_jack_sweep_files
         COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/sweep_files_test.py ${PROJECT_SOURCE_DIR})
set_tests_properties(scripts_jack_sweep_files PROPERTIES LABELS unit TIMEOUT 120 SKIP_RETURN_CODE 77)
