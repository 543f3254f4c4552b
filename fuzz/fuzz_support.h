#pragma once
// Small helpers shared by the fuzz targets.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace cenlu::fuzz {

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// A private folder for targets that must go through files (cookie files, picture slices).
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    char name[] = "/tmp/cenlu-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    return std::string(made ? made : "/tmp");
  }();
  return folder;
}

// Keeps the work folder (cookie store, category cache, diagnostic file) out of $HOME.
inline void UseScratchWorkFolder() { setenv("CENLU_WORK_DIR", ScratchFolder().c_str(), 1); }

}  // namespace cenlu::fuzz
