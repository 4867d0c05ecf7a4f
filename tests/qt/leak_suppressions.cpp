// SPDX-License-Identifier: GPL-3.0-or-later
// What the leak check of a sanitizer build leaves alone in these tests: allocations of
// system libraries, not ours to free. The tests' discovery cannot pass more than one
// variable to them, so the list is built in rather than read from LSAN_OPTIONS.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
    // RtMidi's JACK output frees its ring buffers only with a client: one that never
    // found a JACK server leaves them behind once, when it goes.
    return "leak:jack_ringbuffer_create\n";
}
