# The upmix renderer: spectral stage, taps and room network, channel map and
# the whole renderer end to end.
zeq_test(upmix_renderer
  SOURCES m2n_freq_stage_test.cpp m2n_room_test.cpp m2n_layouts_test.cpp m2n_api_test.cpp
          stage_signals.cpp
  LIBS render zeq_alloc_count
  LABELS unit)
zeq_fuzz(fuzz_upmix SOURCES m2n_fuzz.cpp LIBS render)
