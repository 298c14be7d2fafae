// A small exFAT image mounted through FUSE for the tests of one suite: a
// real volume that ignores letter case, as many systems mount USB sticks.
// Needs root, /dev/fuse, loop devices, exfat-fuse and exfatprogs; without
// them `skip` says what is missing.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace ExfatMount {

inline bool Have(const char* program) {
  const std::string command = std::string("command -v ") + program + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Runs a shell command; its output goes to the test log only on failure.
inline bool Sh(const std::string& command, std::string* out = nullptr) {
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return false;
  std::string text;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
  const int status = ::pclose(pipe);
  if (out != nullptr) *out = text;
  return status == 0;
}

struct Volume {
  std::string skip, base, mount, loop;
  bool mounted = false;

  void Mount() {
    if (::geteuid() != 0) {
      skip = "mounting an exFAT image needs root";
    } else if (::access("/dev/fuse", F_OK) != 0) {
      skip = "no /dev/fuse on this machine";
    } else if (::access("/dev/loop-control", F_OK) != 0) {
      skip = "no loop devices on this machine";
    } else if (!Have("mount.exfat-fuse") || !Have("mkfs.exfat") || !Have("losetup")) {
      skip = "exfat-fuse, exfatprogs or losetup is not installed";
    }
    if (!skip.empty()) return;
    char templ[] = "/tmp/quillane-exfat-XXXXXX";
    if (::mkdtemp(templ) == nullptr) {
      skip = "no temporary folder";
      return;
    }
    base = templ;
    mount = base + "/mnt";
    std::filesystem::create_directory(mount);
    std::string out;
    if (!Sh("truncate -s 64M " + base + "/img && mkfs.exfat " + base + "/img", &out) ||
        !Sh("losetup -f --show " + base + "/img", &loop)) {
      skip = "could not make an exFAT image: " + out + loop;
      loop.clear();
      return;
    }
    loop.erase(loop.find_last_not_of("\n") + 1);
    if (!Sh("mount.exfat-fuse " + loop + " " + mount, &out)) {
      skip = "could not mount the exFAT image through FUSE: " + out;
      return;
    }
    mounted = true;
  }

  void Unmount() {
    if (mounted) Sh("umount " + mount);
    if (!loop.empty()) Sh("losetup -d " + loop);
    if (!base.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(base, ec);
    }
    mounted = false;
    loop.clear();
    base.clear();
  }
};

}  // namespace ExfatMount
