// Names from outside (addresses, pages, packages, links) as file names: whatever the bytes,
// the safe name is one entry of the folder it is joined to, and the file lands there.
#include "fuzz_support.h"
#include "platform/files.h"
#include "text/encoding.h"

#include <string>

using namespace cenlu;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::UseScratchWorkFolder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool write = in.ConsumeBool();
  const std::string name = in.ConsumeRemainingBytesAsString();
  const std::string safe = SafeFileName(name);
  if (safe.empty() || safe == "." || safe == ".." || SafeFileName(safe) != safe) std::abort();
  if (safe.back() == '.' || safe.back() == ' ') std::abort();
  for (std::size_t i = 0; i < safe.size(); i += std::max<std::size_t>(1, CharLength(safe, i))) {
    const unsigned char c = static_cast<unsigned char>(safe[i]);
    if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) std::abort();
  }
  static const std::string folder = fuzz::ScratchFolder() + "/names";
  static const bool made = CreateFolderPath(folder) >= 0;
  const std::string path = folder + "/" + safe;
  // A name longer than the file system takes cannot be resolved, nor written: the program
  // then keeps its numbered name. Every other one resolves to an entry of the folder.
  const bool fits = NativePath(safe).size() <= 255;
  if (!made || (fits && !IsDirectlyInside(folder, path))) std::abort();
  // Now and then the file itself: it must appear in the folder, nowhere else. A name too long
  // for the file system is simply not written.
  if (write && fits && WriteFileBytes(path, "x")) {
    if (!FileExists(path)) std::abort();
    (void)DeleteFileAt(path);
  }
  return 0;
}
