# The upmix renderer's stages; known answers from upmix_stages_oracle.py.
zeq_test(upmix_stages
  SOURCES m2n_estimator_test.cpp m2n_clarity_band_test.cpp m2n_level_test.cpp m2n_trm_test.cpp m2n_clarity_test.cpp m2n_band_test.cpp upmix_fixture.cpp stage_signals.cpp
  LIBS render zeq_alloc_count
  LABELS unit oracle)
