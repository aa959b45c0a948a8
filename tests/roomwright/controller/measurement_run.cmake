# Measurements end to end: the simulated device through the stand-in driver,
# PortAudio on the test JACK server, the simulated room between the two. Sweeps
# play in real time: the cases are shared out among two tests.
zeq_test(roomwright_measurement_run SOURCES MEZDelegateMeasurementTest.cpp
         LIBS roomwright_lib zeq_sim sim_room_bridge zeq_test_dialogs LABELS audio gui oracle JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx SHARDS 2)

# The simulated device and room in one program, as scripts/demo runs them.
zeq_test(zeq_sim_room_program SOURCES ZeqSimRoomProgramTest.cpp LIBS device LABELS audio
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>" ZEQ_TEST_SIM_ROOM_PROGRAM="$<TARGET_FILE:zeq-sim-room>"
         DEPENDS zeq_ftd2xx zeq-sim-room)

# Test sweeps and verification measurements, end to end through the same
# peers, shared out among two tests as the measurements are.
zeq_test(roomwright_verification SOURCES MEZDelegateVerificationTest.cpp
         LIBS roomwright_lib zeq_sim sim_room_bridge zeq_test_dialogs LABELS audio gui oracle JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx SHARDS 2)
