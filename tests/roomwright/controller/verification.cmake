# The test sweep's callback and the shaping of the verification curves.
zeq_test(roomwright_test_sweep_callback SOURCES TestSweepCallbackTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_curve_shaping SOURCES CurveShapingTest.cpp LIBS roomwright_lib LABELS unit)
