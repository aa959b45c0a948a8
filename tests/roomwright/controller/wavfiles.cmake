# Auralization filters, WAV loading and the auralization export; the file
# playback's callback and transport, and its stream on the harness's server.
zeq_test(roomwright_wav_files SOURCES MEZDelegateWavFilesTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit oracle JUCE)
zeq_test(roomwright_playback_callback SOURCES PlaybackStreamCallbackTest.cpp LIBS roomwright_lib LABELS unit JUCE)
set_property(TEST roomwright_wav_files roomwright_playback_callback APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
zeq_test(roomwright_playback_stream SOURCES MEZDelegatePlaybackTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS audio oracle JUCE)
