# Analysis curves of synthetic measurements.
zeq_test(roomwright_curves SOURCES MEZDelegateCurvesTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
