# The controller's records and their start-up values.
zeq_test(roomwright_mixer_state SOURCES MixerStateTest.cpp LIBS roomwright_lib LABELS unit)
zeq_test(roomwright_project_state SOURCES ProjectStateTest.cpp LIBS roomwright_lib LABELS unit)
