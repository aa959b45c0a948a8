// Progress of a firmware upload loop on the progress stream
// (zeq_progress_stream in device/zeq_debug.h; none by default): a title line
// that ends in its percentage, "[  0 %]" at first, then seven backspaces and
// the new percentage each time the whole percentage changes, and a newline at
// the end. The stream is flushed after each change.
#pragma once

#include <stdint.h>

// Who else is told how far an upload is: `changed` gets, on the uploading
// thread, the bytes done over all passes of the upload (erase, write,
// verify) and the bytes of all its passes, each time the whole percentage of
// the upload changes. A null `changed` tells nobody. Set on the link
// (zeq_link.upload_observer) for the uploads made through it.
typedef struct zeq_upload_observer {
    void (*changed)(void *user, uint64_t done, uint64_t total);
    void *user;
} zeq_upload_observer;

// One upload's passes as they go by, for its observer.
typedef struct zeq_upload_meter {
    zeq_upload_observer observer; // a copy of the link's
    uint64_t all;                 // bytes of all passes
    uint64_t before;              // bytes of the passes ended
    int told;                     // percentage last told; -1 none yet
} zeq_upload_meter;

typedef struct zeq_progress {
    int shown;               // percentage on screen, 0..100
    zeq_upload_meter *meter; // the upload this pass belongs to; null when none
    uint64_t total;          // bytes of this pass, as last shown
} zeq_progress;

// Starts the meter of an upload whose passes come to `all` bytes.
void zeq_upload_meter_init(zeq_upload_meter *meter, const zeq_upload_observer *observer, uint64_t all);

// Prints the title: a printf format whose last conversion is the percentage
// ("[%3d %%]"), followed by its arguments, the percentage 0 last. The pass
// belongs to no upload meter until `meter` is set.
void zeq_progress_begin(zeq_progress *progress, const char *title, ...);

// Shows done * 100 / total (integer division, at most 100) when it differs
// from the percentage shown, and tells the meter's observer.
void zeq_progress_show(zeq_progress *progress, uint64_t done, uint64_t total);

// Ends the line; the meter counts the pass as done.
void zeq_progress_end(zeq_progress *progress);

// One line of information about the upload (printf format), on the same stream.
void zeq_progress_note(const char *format, ...) __attribute__((format(printf, 1, 2)));
