# Mixer application, DSP preset copy and the unsaved-change check.
zeq_test(roomwright_delegate_mixer SOURCES MEZDelegateMixerTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_delegate_presets SOURCES MEZDelegatePresetsTest.cpp LIBS roomwright_lib LABELS unit JUCE)
