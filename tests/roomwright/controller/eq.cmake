# Equaliser editing: offline against the calibration library and scipy.
zeq_test(roomwright_delegate_eq SOURCES MEZDelegateEqTest.cpp LIBS roomwright_lib LABELS unit oracle JUCE)
