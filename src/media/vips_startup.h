#pragma once
// The picture library is started once per process, on first use, by whoever needs it.

namespace cenlu {

// Starts libvips with the settings every picture operation relies on: only the decoders of
// the formats a description picture can have, no operation cache (pictures are decoded once
// and a cache would keep their memory), no warnings on stderr. Safe to call from any thread,
// any number of times; false only when the library could not start.
bool EnsureVipsStarted();

}  // namespace cenlu
