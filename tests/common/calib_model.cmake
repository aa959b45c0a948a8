zeq_test(common_calib_model SOURCES calib_model_test.cpp LIBS common LABELS unit)
zeq_test(common_calib_curves SOURCES calib_curves_test.cpp LIBS common LABELS unit)
zeq_test(common_calib_signals SOURCES calib_signals_test.cpp calib_signals_data.cpp LIBS common LABELS unit)
zeq_test(common_calib_signals_oracle SOURCES calib_signals_oracle_test.cpp calib_signals_data.cpp
         LIBS common LABELS oracle)
zeq_test(common_calib_curves_oracle SOURCES calib_curves_oracle_test.cpp LIBS common LABELS oracle)
# The worker threads of the curves; under ThreadSanitizer too.
zeq_test(common_calib_workers SOURCES calib_workers_test.cpp LIBS common LABELS threads)
