# The device link soaked with faults against the simulated device.
zeq_test(device_link_soak SOURCES zeq_link_soak_test.cpp LIBS device zeq_sim LABELS unit
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
