# Analysis curves of synthetic measurements.
zeq_test(roomwright_curves SOURCES MEZDelegateCurvesTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
# Which loudspeakers take the managed bass, by view, against a table worked by hand.
zeq_test(roomwright_bass_signal_plan SOURCES BassSignalPlanTest.cpp LIBS roomwright_lib LABELS unit)
