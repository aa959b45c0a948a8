zeq_test(ov_fft_test SOURCES ov_fft_test.cpp LIBS common LABELS unit)
zeq_test(ov_fft_oracle_test SOURCES ov_fft_oracle_test.cpp LIBS common LABELS oracle)
zeq_test(ov_fft_threads_test SOURCES ov_fft_threads_test.cpp LIBS common LABELS unit threads)
# The same tests on the SSE2 path that machines without AVX2 take.
zeq_test(ov_fft_sse2_test SOURCES ov_fft_test.cpp ../../common/ov_fft.cpp ../../common/ov_fft_plan.cpp LABELS unit)
target_compile_definitions(ov_fft_sse2_test PRIVATE OV_FFT_NO_AVX2)
