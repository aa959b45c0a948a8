# Equaliser editing: offline against the calibration library and scipy.
zeq_test(roomwright_delegate_eq SOURCES MEZDelegateEqTest.cpp LIBS roomwright_lib zeq_test_dialogs LABELS unit oracle JUCE)
# What the edits write to the simulated device.
zeq_test(roomwright_delegate_eq_online SOURCES MEZDelegateEqOnlineTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
