// The normal scheduling class's shortest slice for the calling thread: woken, it runs at once
// instead of waiting out the slice of a busy thread (3 ms on a many-core machine), though it gets
// no larger share of the CPU. Any account may ask; kernels before 6.12 ignore the request. Linux
// only; shared with the adapter library, whose simulated bus thread asks for it too.
#pragma once

namespace platform {

void AskForShortSlice();

} // namespace platform
