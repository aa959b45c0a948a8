# The device writes of a drag on their own thread.
zeq_test(roomwright_drag_device_writer SOURCES DragDeviceWriterTest.cpp LIBS roomwright_lib LABELS unit threads)
