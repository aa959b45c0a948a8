zeq_test(ov_fft_test SOURCES ov_fft_test.cpp LIBS common LABELS unit)
zeq_test(ov_fft_oracle_test SOURCES ov_fft_oracle_test.cpp LIBS common LABELS oracle)
zeq_test(ov_fft_threads_test SOURCES ov_fft_threads_test.cpp LIBS common LABELS unit threads)
# The same tests on the SSE2 path that machines without AVX2 take: a program
# of its own, since the definition changes the library code it compiles.
zeq_test(ov_fft_sse2_test SOURCES ov_fft_test.cpp ../../common/ov_fft.cpp ../../common/ov_fft_plan.cpp LABELS unit
         DEFINES OV_FFT_NO_AVX2 OWN_PROGRAM)
