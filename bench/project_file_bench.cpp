// Opening a measurement project: the largest the program writes (16
// loudspeakers, 32 positions, 20 equalisers, ten presets and the device
// sections), read from one parse as a load does now and from one parse per
// reader as it did before; a file at the entry limit read once; and the
// refusal of a file with 200000 extra keys, which is never parsed.
#include "device/zeq_file.h"
#include "device/zeq_ini.h"
#include "roomwright/controller/MixerSerialisation.h"
#include "roomwright/controller/ProjectFile.h"
#include "roomwright/controller/ProjectState.h"

#include <benchmark/benchmark.h>

#include <stdio.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

std::string scratch(const char* name)
{
    return std::string("/tmp/bench_project_file_") + std::to_string(getpid()) + "_" + name;
}

std::unique_ptr<ProjectState> largestProject()
{
    auto p = std::make_unique<ProjectState>();
    initProjectState(*p, 16000);
    p->measurement.nchan_spk = kMaxSpeakers;
    p->measurement.nchan_mic = kMaxMicPositions;
    p->measurement.nrooms = kRooms;
    p->mixer.neq = kMixerEqSlotsUsable;
    for (int q = 0; q < kDspPresets; q++)
        p->dsp_presets[q] = p->mixer;
    return p;
}

// The project, its device sections, then `extra` keys of a section of their own.
std::string writeFile(const char* name, int extra)
{
    const std::string path = scratch(name);
    const std::unique_ptr<ProjectState> p = largestProject();
    FILE* f = fopen(path.c_str(), "w");
    writeProjectSections(*p, f);
    writeMixerSections(*p, f);
    writePresetSections(*p, f);
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_control_init(&control);
    zeq_setup_init(&setup, ZEQ_MODEL_4096);
    zeq_inputs_init(&inputs, ZEQ_MODEL_4096);
    zeq_presets_init(&presets);
    zeq_version_save(f, ZEQ_MODEL_4096);
    zeq_control_save(&control, f);
    zeq_setup_save(&setup, f, ZEQ_MODEL_4096);
    zeq_inputs_save(&inputs, f, ZEQ_MODEL_4096);
    zeq_presets_save(&presets, f);
    fprintf(f, "\n[extra]\n");
    for (int k = 0; k < extra; k++)
        fprintf(f, "key_%d = %d\n", k, k);
    fclose(f);
    return path;
}

// What a load reads, from one parse.
void readOnce(const std::string& path)
{
    std::string problem;
    dictionary* d = iniLoadFileOnce(path.c_str(), problem);
    auto p = std::make_unique<ProjectState>();
    initProjectState(*p, 16000);
    readProjectSections(*p, d, &problem);
    readMixerSections(*p, d, &problem);
    readProjectSections(*p, d, nullptr);
    readPresetSections(*p, d);
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_control_load_ini(&control, d);
    zeq_setup_load_ini(&setup, d, ZEQ_MODEL_4096);
    zeq_inputs_load_ini(&inputs, d, ZEQ_MODEL_4096);
    zeq_presets_load_ini(&presets, d);
    if (d != nullptr)
        iniparser_freedict(d);
}

// The same, each reader loading the file itself (two parses per device section).
void readPerReader(const std::string& path)
{
    auto p = std::make_unique<ProjectState>();
    initProjectState(*p, 16000);
    readProjectSections(*p, path.c_str());
    readMixerSections(*p, path.c_str());
    readProjectSections(*p, path.c_str());
    readPresetSections(*p, path.c_str());
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_control_load(&control, path.c_str());
    zeq_setup_load(&setup, path.c_str(), ZEQ_MODEL_4096);
    zeq_inputs_load(&inputs, path.c_str(), ZEQ_MODEL_4096);
    zeq_presets_load(&presets, path.c_str());
}

void BM_LargestProjectOneParse(benchmark::State& state)
{
    const std::string path = writeFile("largest.zeqc", 0);
    for (auto _ : state)
        readOnce(path);
    unlink(path.c_str());
}
BENCHMARK(BM_LargestProjectOneParse)->Unit(benchmark::kMillisecond);

void BM_LargestProjectParsePerReader(benchmark::State& state)
{
    const std::string path = writeFile("largest.zeqc", 0);
    for (auto _ : state)
        readPerReader(path);
    unlink(path.c_str());
}
BENCHMARK(BM_LargestProjectParsePerReader)->Unit(benchmark::kMillisecond);

void BM_FileAtTheEntryLimitOneParse(benchmark::State& state)
{
    const std::string path = writeFile("limit.zeqc", ZEQ_INI_MAX_ENTRIES - ZEQ_INI_LARGEST_WRITTEN - 1);
    for (auto _ : state)
        readOnce(path);
    unlink(path.c_str());
}
BENCHMARK(BM_FileAtTheEntryLimitOneParse)->Unit(benchmark::kMillisecond);

void BM_Refused200000ExtraKeys(benchmark::State& state)
{
    const std::string path = writeFile("hostile.zeqc", 200000);
    for (auto _ : state) {
        int status = 0;
        benchmark::DoNotOptimize(zeq_ini_load(path.c_str(), &status));
    }
    unlink(path.c_str());
}
BENCHMARK(BM_Refused200000ExtraKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
