// Replays fuzz inputs without libFuzzer: each argument is a file or a
// directory of files, each file run once through the target, or "--lines"
// and a text file, each of whose lines is one input (the seeds). Built
// with the ordinary compilers, so the regular builds and the sanitizer build
// replay the corpus and the regression cases.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

void replay(const std::string& bytes) {
  std::vector<uint8_t> input(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(input.data(), input.size());
}

// Replays the file, or each of its lines; the number of inputs, or -1 when
// it cannot be read.
int replayFile(const std::filesystem::path& path, bool lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    return -1;
  }
  if (!lines) {
    replay(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    return 1;
  }
  int count = 0;
  for (std::string line; std::getline(in, line); ++count) replay(line);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  int failures = 0, inputs = 0;
  auto count = [&](int n) { n < 0 ? ++failures : inputs += n; };
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--lines" && i + 1 < argc) {
      count(replayFile(argv[++i], true));
      continue;
    }
    std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (entry.is_regular_file()) count(replayFile(entry.path(), false));
      }
    } else if (std::filesystem::exists(path)) {
      count(replayFile(path, false));
    }
  }
  std::printf("%d inputs replayed\n", inputs);
  return failures == 0 ? 0 : 1;
}
