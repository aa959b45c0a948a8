# The device link soaked with faults against the simulated device.
zeq_test(device_link_soak SOURCES zeq_link_soak_test.cpp LIBS device zeq_sim LABELS unit)
target_compile_definitions(device_link_soak PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
add_dependencies(device_link_soak zeq_ftd2xx)
