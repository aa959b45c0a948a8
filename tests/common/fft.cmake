zeq_test(ov_fft_test SOURCES ov_fft_test.cpp LIBS common LABELS unit)
zeq_test(ov_fft_oracle_test SOURCES ov_fft_oracle_test.cpp LIBS common LABELS oracle)
