// Drives the upmix renderer with parameters and audio taken from arbitrary
// bytes; aborts on a NaN or Inf in any output. The parameters the mixer
// hands over span what the project readers let into the mixer.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/m2n_api.h"
#include "roomwright/project/MixerValueRanges.h"

namespace {

struct Bytes {
    const uint8_t* data;
    size_t size;
    float unit()  // 0..1
    {
        if (size == 0) return 0.5f;
        --size;
        return (float)*data++ / 255.0f;
    }
    // A value of the range, its ends included.
    float in(const ValueRange& r) { return (float)(r.lo + (r.hi - r.lo) * unit()); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bytes b{data, size};
    m2n_config config;
    m2n_params p;
    m2n_default_params(&config, &p);
    config.in_layout = (int)(b.unit() * 255.0f) % M2N_LAYOUTS;
    config.out_layout = (int)(b.unit() * 255.0f) % M2N_LAYOUTS;
    p.enable = b.unit() < 0.9f;
    namespace range = mixer_range;
    p.center = b.in(range::upmixLevel);
    p.depth = b.in(range::upmixLevel);
    p.immersion = b.in(range::upmixLevel);
    p.immersion_high = b.in(range::upmixLevel);
    p.immersion_size = b.in(range::upmixLevel);
    p.clarity = b.in(range::upmixLevel);
    p.stereo_upmix = b.unit() < 0.5f;
    p.level_mode = b.unit() < 0.5f;
    p.center_gain_dB = 24.0f * b.unit() - 12.0f;
    p.lfe_gain_dB = 24.0f * b.unit() - 12.0f;
    p.direct_off = b.unit() < 0.2f;
    p.zones_enable = b.unit() < 0.5f;
    p.clarity_tuning = b.unit() < 0.5f;
    p.trm_on = b.unit() < 0.5f;
    p.hp_immersive_on_gain = b.in(range::testingGainDb);
    for (int k = 0; k < 4; ++k) {
        p.er_ms[k] = b.in(range::clarityErMs);
        p.r_gain_dB[k] = b.in(range::clarityGainDb);
        p.rt60_ms[k] = b.in(range::clarityRt60Ms);
        p.zone_floor_dB[k] = -40.0f * b.unit();
    }
    M2nHandle* h = nullptr;
    if (m2n_create(&h, &config, &p) != 0) return 0;
    std::vector<std::vector<float>> in((size_t)config.n_in, std::vector<float>(512)),
        out((size_t)config.n_out, std::vector<float>(512));
    std::vector<float*> ip, op;
    for (auto& v : in) ip.push_back(v.data());
    for (auto& v : out) op.push_back(v.data());
    for (int frame = 0; frame < 6; ++frame) {
        const float level = 2.0f * b.unit();
        for (auto& v : in)
            for (size_t i = 0; i < v.size(); ++i)
                v[i] = b.size ? level * ((float)data[i % size] - 127.5f) / 127.5f : 0.0f;
        m2n_process(h, ip.data(), op.data());
        for (auto& v : out)
            for (float x : v)
                if (!std::isfinite(x)) std::abort();
    }
    m2n_destroy(h);
    return 0;
}
