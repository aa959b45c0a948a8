// Opening a measurement project: the largest the program writes (16
// loudspeakers, 32 positions, 20 equalisers, ten presets and the device
// sections), read from one parse as a load does now and from one parse per
// reader as it did before; a file at the entry limit read once; and the
// refusal of a file with 200000 extra keys, which is never parsed. A file
// that is not written, read or refused as it should be ends the benchmark
// with an error.
#include "device/zeq_file.h"
#include "device/zeq_ini.h"
#include "roomwright/project/MixerSerialisation.h"
#include "roomwright/project/ProjectFile.h"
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

// The project, its device sections, then `extra` keys of a section of their
// own; the file's path, or empty when a step failed.
std::string writeFile(const char* name, int extra)
{
    const std::string path = scratch(name);
    const std::unique_ptr<ProjectState> p = largestProject();
    FILE* f = fopen(path.c_str(), "w");
    if (f == nullptr)
        return {};
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    zeq_control_init(&control);
    zeq_setup_init(&setup, ZEQ_MODEL_4096);
    zeq_inputs_init(&inputs, ZEQ_MODEL_4096);
    zeq_presets_init(&presets);
    bool ok = writeProjectSections(*p, f) == 0 && writeMixerSections(*p, f) == 0 && writePresetSections(*p, f) == 0
              && zeq_version_save(f, ZEQ_MODEL_4096) == 0 && zeq_control_save(&control, f) == 0
              && zeq_setup_save(&setup, f, ZEQ_MODEL_4096) == 0 && zeq_inputs_save(&inputs, f, ZEQ_MODEL_4096) == 0
              && zeq_presets_save(&presets, f) == 0 && fprintf(f, "\n[extra]\n") > 0;
    for (int k = 0; ok && k < extra; k++)
        ok = fprintf(f, "key_%d = %d\n", k, k) > 0;
    ok = fclose(f) == 0 && ok;
    if (!ok)
        unlink(path.c_str());
    return ok ? path : std::string();
}

// What a load reads, from one parse; false when a reader failed.
bool readOnce(const std::string& path)
{
    std::string problem;
    dictionary* d = iniLoadFileOnce(path.c_str(), problem);
    auto p = std::make_unique<ProjectState>();
    initProjectState(*p, 16000);
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    const bool ok = d != nullptr && readProjectSections(*p, d, &problem) == 0
                    && readMixerSections(*p, d, &problem) == 0 && readProjectSections(*p, d, nullptr) == 0
                    && readPresetSections(*p, d) == kDspPresets && zeq_control_load_ini(&control, d) == 0
                    && zeq_setup_load_ini(&setup, d, ZEQ_MODEL_4096) == 0
                    && zeq_inputs_load_ini(&inputs, d, ZEQ_MODEL_4096) == 0 && zeq_presets_load_ini(&presets, d) == 0;
    if (d != nullptr)
        iniparser_freedict(d);
    return ok;
}

// The same, each reader loading the file itself (two parses per device section).
bool readPerReader(const std::string& path)
{
    auto p = std::make_unique<ProjectState>();
    initProjectState(*p, 16000);
    zeq_control control;
    zeq_setup setup;
    zeq_inputs inputs;
    zeq_presets presets;
    return readProjectSections(*p, path.c_str()) == 0 && readMixerSections(*p, path.c_str()) == 0
           && readProjectSections(*p, path.c_str()) == 0 && readPresetSections(*p, path.c_str()) == kDspPresets
           && zeq_control_load(&control, path.c_str()) == 0 && zeq_setup_load(&setup, path.c_str(), ZEQ_MODEL_4096) == 0
           && zeq_inputs_load(&inputs, path.c_str(), ZEQ_MODEL_4096) == 0 && zeq_presets_load(&presets, path.c_str()) == 0;
}

// Times read(path) on a file of `extra` extra keys; `what` names a failure.
void timeReads(benchmark::State& state, const char* name, int extra, bool (*read)(const std::string&), const char* what)
{
    const std::string path = writeFile(name, extra);
    if (path.empty()) {
        state.SkipWithError("the project file could not be written");
        return;
    }
    for (auto _ : state)
        if (!read(path)) {
            state.SkipWithError(what);
            break;
        }
    unlink(path.c_str());
}

void BM_LargestProjectOneParse(benchmark::State& state)
{
    timeReads(state, "largest.zeqc", 0, readOnce, "a reader failed on the project");
}
BENCHMARK(BM_LargestProjectOneParse)->Unit(benchmark::kMillisecond);

void BM_LargestProjectParsePerReader(benchmark::State& state)
{
    timeReads(state, "largest.zeqc", 0, readPerReader, "a reader failed on the project");
}
BENCHMARK(BM_LargestProjectParsePerReader)->Unit(benchmark::kMillisecond);

void BM_FileAtTheEntryLimitOneParse(benchmark::State& state)
{
    timeReads(state, "limit.zeqc", ZEQ_INI_MAX_ENTRIES - ZEQ_INI_LARGEST_WRITTEN - 1, readOnce,
              "a file at the entry limit was not read");
}
BENCHMARK(BM_FileAtTheEntryLimitOneParse)->Unit(benchmark::kMillisecond);

// The refusal comes before the parse: a file that is read instead fails.
bool refused(const std::string& path)
{
    int status = 0;
    dictionary* d = zeq_ini_load(path.c_str(), &status);
    if (d == nullptr)
        return true;
    iniparser_freedict(d);
    return false;
}

void BM_Refused200000ExtraKeys(benchmark::State& state)
{
    timeReads(state, "hostile.zeqc", 200000, refused, "the file with 200000 extra keys was not refused");
}
BENCHMARK(BM_Refused200000ExtraKeys)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
