zeq_test(common_roomfit SOURCES roomfit_test.cpp LIBS common LABELS unit)
zeq_test(common_roomfit_oracle SOURCES roomfit_oracle_test.cpp LIBS common LABELS oracle)
zeq_test(common_roomfit_clarity SOURCES roomfit_clarity_test.cpp LIBS common LABELS unit)
