zeq_test(ov_complim3_test SOURCES ov_complim3_test.cpp alloc_count.cpp LIBS common)
