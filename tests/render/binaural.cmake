# Room-response convolver and binaural headphone renderer.
zeq_test(ov_rir_test SOURCES ov_rir_test.cpp LIBS render zeq_alloc_count)
zeq_test(ov_rir_oracle_test SOURCES ov_rir_oracle_test.cpp LIBS render LABELS oracle)
zeq_test(ov_hrtf_test SOURCES ov_hrtf_test.cpp LIBS render)
zeq_test(ov_hrtf_process_test SOURCES ov_hrtf_process_test.cpp LIBS render zeq_alloc_count)
