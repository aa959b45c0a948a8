# Firmware uploads against the simulated device's boot loader and flash.
zeq_test(device_firmware
  SOURCES zeq_loader_test.cpp zeq_hdmi_flash_test.cpp zeq_firmware_test.cpp zeq_firmware_hdmi_test.cpp
  LIBS device zeq_sim LABELS unit threads
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)

# The DSP flash read back by Python, its CRC checked with zlib.
zeq_test(device_firmware_crc SOURCES zeq_firmware_crc_test.cpp LIBS device zeq_sim LABELS oracle
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
