zeq_test(common_calib_init SOURCES calib_init_test.cpp LIBS common LABELS unit)
zeq_test(common_calib_sweep SOURCES calib_sweep_test.cpp LIBS common zeq_alloc_count LABELS unit)
zeq_test(common_calib_oracle SOURCES calib_oracle_test.cpp LIBS common LABELS oracle)
zeq_test(common_calib_align SOURCES calib_align_test.cpp LIBS common zeq_alloc_count LABELS unit)
