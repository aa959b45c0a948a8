# The measurement project file, the mixer's INI encodings and the exchange file.
zeq_test(roomwright_project_file SOURCES ../project/ProjectFileTest.cpp LIBS roomwright_lib LABELS unit oracle)
zeq_test(roomwright_mixer_serialisation SOURCES ../project/MixerSerialisationTest.cpp LIBS roomwright_lib LABELS unit oracle)
zeq_test(roomwright_dsp_params_exchange SOURCES DspParamsExchangeTest.cpp LIBS roomwright_lib LABELS unit)
# The file code needs nothing of JUCE; the fuzz build compiles it alone.
zeq_fuzz(project_file_fuzz
         SOURCES ../project/project_file_fuzz.cpp
                 ../../../roomwright/project/ProjectFile.cpp ../../../roomwright/project/IniSectionReader.cpp
                 ../../../roomwright/project/IniSectionWriter.cpp ../../../roomwright/project/MixerSerialisation.cpp
                 ../../../roomwright/controller/ProjectState.cpp ../../../roomwright/controller/MixerState.cpp
         LIBS device common)
zeq_test(roomwright_delegate_dsp_params SOURCES MEZDelegateDspParamsTest.cpp LIBS roomwright_lib LABELS unit JUCE)
# A project's values that are not finite or out of range, opened and saved again.
zeq_test(roomwright_project_values SOURCES MEZDelegateProjectValuesTest.cpp
         LIBS zeq_synthetic_measurement zeq_test_dialogs LABELS unit JUCE)
set_property(TEST roomwright_project_values APPEND PROPERTY ENVIRONMENT "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
