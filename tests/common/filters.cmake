zeq_test(common_ov_biquad SOURCES ov_biquad_test.cpp LIBS common LABELS unit)
zeq_test(common_filters_oracle SOURCES filters_oracle_test.cpp LABELS oracle)
zeq_test(common_ov_iir SOURCES ov_iir_test.cpp LIBS common LABELS unit)
zeq_test(common_ov_eq_type SOURCES ov_eq_type_test.cpp LIBS common LABELS unit)
