// The benchmark corpus: the seeded name generator is run once per process
// into a fresh temporary folder, and its outputs are read from there.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace Corpus {

inline std::vector<std::string> ReadNulSeparated(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> names;
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] != '\0') continue;
    names.emplace_back(all, start, i - start);
    start = i + 1;
  }
  return names;
}

// A temporary folder removed when the process ends.
class TempRoot {
 public:
  TempRoot() {
    char templ[] = "/tmp/quillane-bench-XXXXXX";
    if (::mkdtemp(templ) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = templ;
  }
  ~TempRoot() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline const TempRoot& Root() {
  static const TempRoot root;
  return root;
}

// Folder holding names.nul, names10k.nul and (with the subset tree) "tree10k",
// the 10,000-file subset as empty files in one folder.
inline const std::string& Generated() {
  static const std::string dir = [] {
    const std::string out = Root().path() + "/corpus";
    const std::string command = std::string("python3 '") + QUILLANE_GEN_NAMES +
                                "' --seed 20240613 --count 100000 --out-dir '" + out +
                                "' --mkdir-subset '" + out + "/tree10k' > /dev/null";
    std::filesystem::create_directories(out);
    if (std::system(command.c_str()) != 0) throw std::runtime_error("name generator failed");
    return out;
  }();
  return dir;
}

// The 100,000 names in generation order.
inline const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = ReadNulSeparated(Generated() + "/names.nul");
  return names;
}

// The folder that the generator filled with the 10,000-file subset.
inline std::string SubsetTree() {
  return Generated() + "/tree10k";
}

}  // namespace Corpus
