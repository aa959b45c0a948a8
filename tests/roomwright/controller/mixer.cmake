# Mixer application, DSP preset copy and the unsaved-change check.
zeq_test(roomwright_delegate_mixer SOURCES MEZDelegateMixerTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_delegate_presets SOURCES MEZDelegatePresetsTest.cpp LIBS roomwright_lib LABELS unit JUCE)
# Equaliser editing: offline against the calibration library and scipy.
zeq_test(roomwright_delegate_eq SOURCES MEZDelegateEqTest.cpp LIBS roomwright_lib LABELS unit oracle JUCE)
