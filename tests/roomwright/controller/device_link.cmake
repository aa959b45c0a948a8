# The owner of the open device: exchanges in turn, handed-over writes on its own thread.
zeq_test(roomwright_device_link SOURCES DeviceLinkTest.cpp LIBS roomwright_lib LABELS unit threads)
# The link under the controller's tasks and beside them, against the simulated
# device: a link closed under a read, a failed drag write reported once
# another box closes.
zeq_test(roomwright_transfer_link SOURCES MEZDelegateTransferLinkTest.cpp
         LIBS roomwright_lib zeq_sim zeq_test_dialogs LABELS gui threads JUCE
         DEFINES ZEQ_TEST_D2XX_LIBRARY="$<TARGET_FILE:zeq_ftd2xx>"
         DEPENDS zeq_ftd2xx)
set_property(TEST roomwright_transfer_link APPEND PROPERTY ENVIRONMENT
             "JACK_DEFAULT_SERVER=zeq-no-server;JACK_NO_START_SERVER=1")
