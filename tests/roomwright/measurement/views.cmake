# The analysis views' frame, the Overview and the Detail view, against the
# real controller with synthetic measurements.
zeq_test(roomwright_analysis_views
         SOURCES AnalysisViewTest.cpp OverviewComponentTest.cpp DetailComponentTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS gui JUCE)
# Nothing here plays or records: keep the audio engine off the shared JACK server.
set_property(TEST roomwright_analysis_views APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
