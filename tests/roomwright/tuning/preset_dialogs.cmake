# The preset list, preset copy, verification and reset dialogs: built directly
# and run by the controller's runners with scripted answers, offline; and
# pictured in their alert windows.
zeq_test(roomwright_preset_dialogs
         SOURCES AuralizationDialogTest.cpp PresetChoiceDialogTest.cpp APresetChoiceDialogTest.cpp
                 VerificationMeasurementDialogTest.cpp ResetMixerDialogTest.cpp TuningDialogWindowsTest.cpp
         LIBS roomwright_lib zeq_test_dialogs LABELS gui JUCE)
set_property(TEST roomwright_preset_dialogs APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
