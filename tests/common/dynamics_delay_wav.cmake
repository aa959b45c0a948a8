zeq_test(ov_complim3_test SOURCES ov_complim3_test.cpp LIBS common zeq_alloc_count)
zeq_test(wav_io_test SOURCES wav_io_test.cpp LIBS common)
# On a file system that refuses mode changes or folder syncs: a program of
# its own, which interposes the C library's calls.
zeq_test(wav_io_refusals_test SOURCES wav_io_refusals_test.cpp OWN_PROGRAM LIBS common ${CMAKE_DL_LIBS})
zeq_test(wav_io_interop_test SOURCES wav_io_interop_test.cpp LIBS common LABELS oracle)
zeq_fuzz(wav_read_fuzz SOURCES wav_read_fuzz.cpp LIBS common)
zeq_test(ov_gd1_test SOURCES ov_gd1_test.cpp LIBS common zeq_alloc_count)
zeq_test(ov_vdelay_test SOURCES ov_vdelay_test.cpp LIBS common zeq_alloc_count)
zeq_test(ov_fractdel_test SOURCES ov_fractdel_test.cpp LIBS common zeq_alloc_count)
