# Device link and connection, against the simulated device through the
# stand-in driver library and a real socket.
zeq_test(device_link SOURCES zeq_link_test.cpp zeq_device_test.cpp LIBS device zeq_sim LABELS unit threads
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>" ZEQ_TEST_SIM_PROGRAM="$<TARGET_FILE:zeq-sim>"
         DEPENDS zeq_ftd2xx zeq-sim)

# Garbled bytes from the device against the receive ring and frame parser.
zeq_fuzz(device_link_fuzz SOURCES link_fuzz.cpp LIBS device zeq_sim)
if(TARGET device_link_fuzz)
  target_include_directories(device_link_fuzz PRIVATE ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(device_link_fuzz PRIVATE ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>")
  add_dependencies(device_link_fuzz zeq_ftd2xx)
endif()

# The time the library's polling waits have spent.
zeq_test(zeq_sleep_test SOURCES zeq_sleep_test.cpp LIBS device LABELS unit)
