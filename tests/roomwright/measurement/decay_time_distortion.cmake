# The Decay, Time Domain and Distortion views against the real controller
# with synthetic measurements.
zeq_test(roomwright_decay_time_distortion_views
         SOURCES WaterfallComponentTest.cpp TimeDomainComponentTest.cpp DistortionComponentTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui JUCE)
# Nothing here plays or records: keep the audio engine off the shared JACK server.
set_property(TEST roomwright_decay_time_distortion_views APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
