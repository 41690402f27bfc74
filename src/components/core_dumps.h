#pragma once

namespace gb {

// Keeps the memory of this process, which holds plain passwords while the editor shows one or an export runs,
// out of core dumps: the process is made non-dumpable and its core size limit is set to nothing. Call it
// first thing in main. Failures are ignored: nothing else depends on it.
void DisableCoreDumps();

} // namespace gb
