# Device command set and record exchange, against the simulated device through
# the stand-in driver; the encodings, directions and single-record validators
# on their own.
zeq_test(device_commands SOURCES zeq_commands_test.cpp zeq_exchange_test.cpp LIBS device zeq_sim LABELS unit threads
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
zeq_test(device_values SOURCES zeq_encoding_test.cpp zeq_direction_test.cpp LIBS device LABELS unit)
