zeq_test(common_calib_model SOURCES calib_model_test.cpp LIBS common LABELS unit)
zeq_test(common_calib_curves SOURCES calib_curves_test.cpp LIBS common LABELS unit)
