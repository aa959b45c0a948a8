zeq_test(comport_ring_test SOURCES comport_ring_test.cpp LIBS comport LABELS unit threads)
zeq_test(comport_test SOURCES comport_test.cpp LIBS comport serial_imu LABELS unit threads)
