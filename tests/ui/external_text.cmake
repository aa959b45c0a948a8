# Outside bytes turned into text: the byte shapes, the bounds, and Python's decoder as a second reader.
zeq_test(ui_external_text SOURCES ExternalTextTest.cpp LIBS ui LABELS unit oracle)
# Past the readers into the message strings: settings and project files of any bytes give valid, bounded text.
zeq_fuzz(message_text_fuzz
         SOURCES message_text_fuzz.cpp ../../ui/ExternalText.cpp
                 ../../roomwright/project/ProjectFile.cpp ../../roomwright/project/IniSectionReader.cpp
                 ../../roomwright/project/IniSectionWriter.cpp ../../roomwright/project/MixerSerialisation.cpp
                 ../../roomwright/controller/ProjectState.cpp ../../roomwright/controller/MixerState.cpp
         LIBS device common zeq_juce)
# The toolkit's strings of outside bytes (its patched build), and a folder of
# names that are not UTF-8; the toolkit's own writes past its arrays are caught.
zeq_test(ui_toolkit_strings SOURCES ToolkitStringsTest.cpp LIBS ui zeq_guarded_arrays LABELS unit)
