# The settings file: INI helpers, writer and readers of every format, safe saving.
zeq_test(zeq_ini_test SOURCES zeq_ini_test.cpp LIBS device LABELS unit)
zeq_test(zeq_number_text_test SOURCES zeq_number_text_test.cpp LIBS device LABELS unit)
zeq_test(zeq_number_read_test SOURCES zeq_number_read_test.cpp LIBS device LABELS unit)
zeq_test(zeq_file_test SOURCES zeq_file_test.cpp LIBS device LABELS unit)
zeq_test(zeq_file_legacy_test SOURCES zeq_file_legacy_test.cpp LIBS device LABELS unit)
zeq_test(zeq_safe_file_test SOURCES zeq_safe_file_test.cpp LIBS device LABELS unit)
zeq_test(zeq_fit_name_test SOURCES zeq_fit_name_test.cpp LIBS device LABELS unit)
zeq_test(zeq_file_digest_test SOURCES zeq_file_digest_test.cpp LIBS device LABELS unit)
# A copy whose reads and writes signals cut short: threads of its own.
zeq_test(zeq_file_copy_test SOURCES zeq_file_copy_test.cpp LIBS device LABELS unit threads)
zeq_test(zeq_save_lock_test SOURCES zeq_save_lock_test.cpp LIBS device LABELS unit threads)
# Safe saving on a file system that refuses mode changes or folder syncs: a
# program of its own, which interposes the C library's calls.
zeq_test(zeq_safe_file_refusals_test SOURCES zeq_safe_file_refusals_test.cpp OWN_PROGRAM
         LIBS device ${CMAKE_DL_LIBS} LABELS unit)
zeq_fuzz(zeq_file_fuzz SOURCES zeq_file_fuzz.cpp LIBS device)
zeq_fuzz(save_lock_fuzz SOURCES save_lock_fuzz.cpp LIBS device)
zeq_test(zeq_file_report_test SOURCES zeq_file_report_test.cpp LIBS device LABELS unit)
