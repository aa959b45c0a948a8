# Measurements end to end: the simulated device through the stand-in driver,
# PortAudio on the test JACK server, the simulated room between the two.
zeq_test(roomwright_measurement_run SOURCES MEZDelegateMeasurementTest.cpp
         LIBS roomwright_lib zeq_sim sim_room_bridge zeq_test_dialogs LABELS audio gui oracle JUCE)
target_compile_definitions(roomwright_measurement_run PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(roomwright_measurement_run zeq_ftd2xx)
