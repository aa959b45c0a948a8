zeq_test(common_ov_biquad SOURCES ov_biquad_test.cpp LIBS common LABELS unit)
zeq_test(common_filters_oracle SOURCES filters_oracle_test.cpp LABELS oracle)
