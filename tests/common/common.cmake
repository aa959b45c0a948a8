zeq_test(ov_complim3_test SOURCES ov_complim3_test.cpp alloc_count.cpp LIBS common)
zeq_test(wav_io_test SOURCES wav_io_test.cpp LIBS common)
zeq_test(wav_io_interop_test SOURCES wav_io_interop_test.cpp LIBS common LABELS oracle)
zeq_fuzz(wav_read_fuzz SOURCES wav_read_fuzz.cpp LIBS common)
