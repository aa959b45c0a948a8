zeq_test(ht_quaternion_test SOURCES ht_quaternion_test.cpp LIBS render)
zeq_test(ht_packet_test SOURCES ht_packet_test.cpp LIBS render serial_imu LABELS unit threads)
zeq_test(head_tracker_test SOURCES head_tracker_test.cpp LIBS render serial_imu LABELS unit threads)
zeq_fuzz(fuzz_ht_packets SOURCES ht_packet_fuzz.cpp LIBS render)
