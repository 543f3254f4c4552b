// Runs kept inputs through the fuzz targets' entry points in the normal build, so a fixed
// fault stays fixed:  cenlu_fuzz_replay TARGET FILE_OR_FOLDER...
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// The entry point must be linked in, but the initialiser is weak: a target that defines none, such
// as ini or links, gets a null address instead of a link error.
#define CENLU_FUZZ_ENTRY(name)                                               \
  extern "C" int FuzzOne_##name(const std::uint8_t* data, std::size_t size); \
  extern "C" int FuzzInit_##name(int* argc, char*** argv) __attribute__((weak));
CENLU_FUZZ_ENTRY(package_text)
CENLU_FUZZ_ENTRY(text_patterns)
CENLU_FUZZ_ENTRY(description)
CENLU_FUZZ_ENTRY(pictures)
CENLU_FUZZ_ENTRY(item_page)
CENLU_FUZZ_ENTRY(links)
CENLU_FUZZ_ENTRY(http)
CENLU_FUZZ_ENTRY(ini)
CENLU_FUZZ_ENTRY(file_names)
CENLU_FUZZ_ENTRY(row_stages)

namespace {

// init may be null; one may not.
struct Target {
  const char* name;
  int (*one)(const std::uint8_t*, std::size_t);
  int (*init)(int*, char***);
};

// The name serves as both the command-line text and the function suffix, so a new target needs a
// declaration above and a row below.
#define CENLU_FUZZ_ROW(name) \
  { #name, &FuzzOne_##name, &FuzzInit_##name }
const Target kTargets[] = {CENLU_FUZZ_ROW(package_text), CENLU_FUZZ_ROW(text_patterns),
                           CENLU_FUZZ_ROW(description),  CENLU_FUZZ_ROW(pictures),
                           CENLU_FUZZ_ROW(item_page),    CENLU_FUZZ_ROW(links),
                           CENLU_FUZZ_ROW(http),         CENLU_FUZZ_ROW(ini),
                           CENLU_FUZZ_ROW(file_names),   CENLU_FUZZ_ROW(row_stages)};

// Folders are searched at every depth. A path that is neither folder nor regular file adds nothing
// and raises no error here; main notices only when no file is found at all.
void Collect(const std::filesystem::path& path, std::vector<std::filesystem::path>& files) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error))
      if (entry.is_regular_file()) files.push_back(entry.path());
  } else if (std::filesystem::is_regular_file(path, error)) {
    files.push_back(path);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s TARGET FILE_OR_FOLDER...\n", argv[0]);
    return 2;
  }
  const Target* target = nullptr;
  for (const Target& t : kTargets)
    if (std::strcmp(t.name, argv[1]) == 0) target = &t;
  if (target == nullptr) {
    std::fprintf(stderr, "unknown target %s\n", argv[1]);
    return 2;
  }
  // Runs once, before any input, because targets set up their scratch folder or libraries here.
  if (target->init != nullptr) target->init(&argc, &argv);
  std::vector<std::filesystem::path> files;
  for (int i = 2; i < argc; ++i) Collect(argv[i], files);
  // Inputs are cut like the fuzzing runs cut them.
  constexpr std::size_t kMaxLength = 1 << 20;
  // A target reports a broken property by aborting, which ends the process: later files are not
  // run and the count below is not printed.
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file of 1,500,000 bytes is replayed as its first 1,048,576.
    if (bytes.size() > kMaxLength) bytes.resize(kMaxLength);
    target->one(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("%s: %zu inputs replayed\n", target->name, files.size());
  // No input at all means a moved or missing folder, not a pass.
  return files.empty() ? 1 : 0;
}
