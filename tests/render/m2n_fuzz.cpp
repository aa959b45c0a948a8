// Drives the upmix renderer with parameters and audio taken from arbitrary
// bytes; aborts on a NaN or Inf in any output.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "render/m2n_api.h"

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
    p.center = b.unit();
    p.depth = b.unit();
    p.immersion = b.unit();
    p.immersion_high = b.unit();
    p.immersion_size = b.unit();
    p.clarity = b.unit();
    p.stereo_upmix = b.unit() < 0.5f;
    p.level_mode = b.unit() < 0.5f;
    p.center_gain_dB = 24.0f * b.unit() - 12.0f;
    p.lfe_gain_dB = 24.0f * b.unit() - 12.0f;
    p.direct_off = b.unit() < 0.2f;
    p.zones_enable = b.unit() < 0.5f;
    for (int k = 0; k < 4; ++k) {
        p.er_ms[k] = 300.0f * b.unit();
        p.r_gain_dB[k] = -25.0f * b.unit();
        p.rt60_ms[k] = 5000.0f * b.unit();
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
