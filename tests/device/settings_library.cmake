# Settings records, their validators and the loudspeaker formats.
zeq_test(zeq_settings_test SOURCES zeq_settings_test.cpp LIBS device LABELS unit)
zeq_test(zeq_validate_test SOURCES zeq_validate_test.cpp LIBS device LABELS unit)
zeq_test(zeq_formats_test SOURCES zeq_formats_test.cpp LIBS device LABELS unit)
