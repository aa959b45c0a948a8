# Mixer application, DSP preset copy and the unsaved-change check.
zeq_test(roomwright_delegate_mixer SOURCES MEZDelegateMixerTest.cpp LIBS roomwright_lib LABELS unit JUCE)
zeq_test(roomwright_delegate_presets SOURCES MEZDelegatePresetsTest.cpp LIBS roomwright_lib LABELS unit JUCE)

# The same against the simulated device.
zeq_test(roomwright_delegate_mixer_online SOURCES MEZDelegateMixerOnlineTest.cpp LIBS roomwright_lib zeq_sim LABELS unit JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
