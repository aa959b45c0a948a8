zeq_test(playrec_callbacks SOURCES playrec_callbacks_test.cpp LIBS common LABELS unit)
zeq_test(playrec_setup SOURCES playrec_setup_test.cpp LIBS common LABELS unit)
zeq_test(playrec_drift SOURCES playrec_drift_test.cpp LIBS common LABELS unit)
zeq_test(playrec_drift_oracle SOURCES playrec_drift_oracle_test.cpp LIBS common LABELS oracle)
zeq_test(playrec_audio SOURCES playrec_audio_test.cpp LIBS common jack_loopback LABELS audio)
zeq_test(playrec_room SOURCES playrec_room_test.cpp LIBS common sim_room LABELS audio oracle)
zeq_test(playrec_devices SOURCES playrec_devices_test.cpp LIBS common LABELS unit)
# A start JACK refuses, as its client library does on a loaded machine: a
# program of its own, which interposes libjack's activation.
zeq_test(playrec_refused_start SOURCES playrec_refused_start_test.cpp OWN_PROGRAM LIBS common ${CMAKE_DL_LIBS}
         LABELS audio)
zeq_test(playrec_threads SOURCES playrec_threads_test.cpp LIBS common jack_loopback LABELS audio threads)
# Seventeen runs against servers of their own, each a few seconds, more under
# the thread sanitizer on few cores.
zeq_test(playrec_server_loss SOURCES playrec_server_loss_test.cpp LIBS common jack_loopback LABELS audio threads
         TIMEOUT 600)
# Freed memory is filled (glibc's malloc, or the address sanitizer's), so that
# a read of a freed stream ends the engine by a signal.
set_property(TEST playrec_server_loss APPEND PROPERTY ENVIRONMENT_MODIFICATION
  "GLIBC_TUNABLES=set:glibc.malloc.tcache_count=0:glibc.malloc.perturb=85"
  "ASAN_OPTIONS=string_append::max_free_fill_size=65536:free_fill_byte=85")
