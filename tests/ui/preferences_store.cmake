# The preferences store of both programs: hostile files set aside unread,
# failed writes that keep the old file.
zeq_test(ui_safe_properties_file SOURCES SafePropertiesFileTest.cpp LIBS ui LABELS unit JUCE)
