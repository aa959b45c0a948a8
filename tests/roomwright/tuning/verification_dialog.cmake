zeq_test(roomwright_verification_dialog SOURCES VerificationMeasurementDialogTest.cpp
         LIBS roomwright_lib LABELS gui JUCE)
set_property(TEST roomwright_verification_dialog APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
