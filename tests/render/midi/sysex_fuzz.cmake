# MIDI messages through the tracker driver's SysEx framing into its parser.
zeq_fuzz(fuzz_midi_sysex SOURCES MidiDuplexFuzz.cpp LIBS render_midi)
