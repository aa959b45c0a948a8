// Copies of one period's samples out of and into a JACK port buffer.
//
// Port buffers live in the JACK server's shared memory, and the server orders
// the clients' turns at them through futexes ThreadSanitizer cannot see. Two
// clients of one process (a PortAudio stream and a test peer) would look like
// a race, and symbolising even a suppressed report stalls the process cycle
// long enough to break the real-time tests beside it. These copies are hidden
// from the sanitizer; in other builds they are plain copies.
#pragma once

namespace zeqtest {

void readPortSamples(void* port, unsigned frames, float* to);
void writePortSamples(void* port, unsigned frames, const float* from);

} // namespace zeqtest
