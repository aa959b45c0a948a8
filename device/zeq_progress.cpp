// Progress line of the firmware uploads.
#include "device/zeq_progress.h"

#include <cstdarg>
#include <cstdio>

#include "device/zeq_debug.h"

namespace {

void print(const char *format, va_list args)
{
    FILE *out = zeq_progress_stream();
    if (out == nullptr)
        return;
    std::vfprintf(out, format, args);
    // The percentage is printed without a newline, so a buffered stream could hold it back until
    // the pass ends.
    std::fflush(out);
}

void tell(zeq_upload_meter *meter, uint64_t done)
{
    if (!meter || !meter->observer.changed || meter->all == 0)
        return;
    if (done > meter->all)
        done = meter->all;
    // Division rounds down: 999 of 1000 bytes is 99, so 100 is told only once done reaches all.
    int percent = (int)(done * 100 / meter->all);
    if (percent == meter->told)
        return;
    meter->told = percent;
    meter->observer.changed(meter->observer.user, done, meter->all);
}

} // namespace

void zeq_upload_meter_init(zeq_upload_meter *meter, const zeq_upload_observer *observer, uint64_t all)
{
    meter->observer = observer ? *observer : zeq_upload_observer{nullptr, nullptr};
    meter->all = all;
    meter->before = 0;
    // No percentage equals -1, so the call below reports 0 % instead of taking it as already told.
    meter->told = -1;
    tell(meter, 0);
}

void zeq_progress_begin(zeq_progress *progress, const char *title, ...)
{
    progress->shown = 0;
    progress->meter = nullptr;
    progress->total = 0;
    va_list args;
    va_start(args, title);
    print(title, args);
    va_end(args);
}

void zeq_progress_show(zeq_progress *progress, uint64_t done, uint64_t total)
{
    if (total == 0)
        return;
    if (done > total)
        done = total;
    progress->total = total;
    // Told before the test below, because the two percentages move apart: 500 of 1000 in the
    // second of two equal passes is 50 here but 75 for the upload.
    if (progress->meter)
        tell(progress->meter, progress->meter->before + done);
    int percent = (int)(done * 100 / total);
    if (percent == progress->shown)
        return;
    progress->shown = percent;
    // The bracketed text is always seven characters wide, as in "[ 42 %]", so seven backspaces
    // cover it exactly.
    zeq_progress_note("\b\b\b\b\b\b\b[%3d %%]", percent);
}

void zeq_progress_end(zeq_progress *progress)
{
    // Adds the pass's full total, even if the last call showed less, so the next pass counts from
    // the right offset.
    if (progress->meter)
        progress->meter->before += progress->total;
    zeq_progress_note("\n");
}

void zeq_progress_note(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    print(format, args);
    va_end(args);
}
