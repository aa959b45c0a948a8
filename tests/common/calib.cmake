zeq_test(common_calib_init SOURCES calib_init_test.cpp LIBS common LABELS unit)
