zeq_test(tracker_report_parser_test SOURCES TrackerReportParserTest.cpp LIBS render_midi midi_tracker JUCE)
zeq_test(tracker_driver_test SOURCES TrackerDriverTest.cpp LIBS render_midi midi_tracker JUCE LABELS unit threads)
# The parser needs nothing of JUCE; the fuzz build compiles it alone.
zeq_fuzz(fuzz_tracker_report SOURCES TrackerReportParserFuzz.cpp ../../../render/midi/TrackerReportParser.cpp)
