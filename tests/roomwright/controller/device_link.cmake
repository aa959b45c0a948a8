# The owner of the open device: exchanges in turn, handed-over writes on its own thread.
zeq_test(roomwright_device_link SOURCES DeviceLinkTest.cpp LIBS roomwright_lib LABELS unit threads)
