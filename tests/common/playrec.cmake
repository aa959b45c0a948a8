zeq_test(playrec_callbacks SOURCES playrec_callbacks_test.cpp LIBS common LABELS unit)
zeq_test(playrec_setup SOURCES playrec_setup_test.cpp LIBS common LABELS unit)
zeq_test(playrec_drift SOURCES playrec_drift_test.cpp LIBS common LABELS unit)
zeq_test(playrec_drift_oracle SOURCES playrec_drift_oracle_test.cpp LIBS common LABELS oracle)
