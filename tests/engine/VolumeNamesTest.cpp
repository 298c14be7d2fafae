// Whether composing a name is a rename, asked of real folders.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/VolumeNames.h"

namespace {

namespace fs = std::filesystem;

// Runs the command through popen with stderr joined to stdout and returns all it printed. A
// nonzero status from pclose puts "failed: " in front of the output, and callers check for that
// with starts_with.
std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (::pclose(p) != 0) out = "failed: " + out;
  }
  return out;
}

TEST(VolumeNames, ByteExactFoldersKeepTheFormsApart) {
  // mkdtemp replaces the XXXXXX in place, so templ then holds the new folder's path for both the
  // path check and the descriptor check.
  char templ[] = "/tmp/quillane-volume-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  EXPECT_TRUE(VolumeNames::CompositionIsChange(templ));
  // The descriptor form is asked about the same folder, so both entry points must agree on a plain
  // temporary folder.
  const int fd = ::open(templ, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EXPECT_TRUE(VolumeNames::CompositionIsChangeFd(fd));
  ::close(fd);
  ::rmdir(templ);
  // A folder that cannot be examined counts as byte-exact.
  EXPECT_TRUE(VolumeNames::CompositionIsChange("/nonexistent/quillane"));
}

// A casefolded ext4 folder normalizes names: composing is no rename there.
// Needs root, a loop device and a kernel with casefolding.
TEST(VolumeNames, CasefoldedExt4FoldersTreatTheFormsAsOne) {
  char templ[] = "/tmp/quillane-casefold-XXXXXX";
  ASSERT_NE(::mkdtemp(templ), nullptr);
  // The image file and the mount point both live under the temporary root, so the single
  // remove_all at the end clears everything.
  const std::string root = templ, image = root + "/img", mnt = root + "/mnt";
  fs::create_directory(mnt);
  // why keeps the first reason to skip. Each step of the chain below runs only if every earlier
  // step succeeded.
  std::string why;
  std::string loop;
  if (::geteuid() != 0) {
    why = "not root";
  } else if (std::string out =
                 Shell("truncate -s 8M " + image + " && mkfs.ext4 -q -O casefold " + image);
             out.starts_with("failed")) {
    why = "mkfs.ext4 -O casefold: " + out;
  } else if (loop = Shell("losetup -f --show " + image); loop.starts_with("failed")) {
    why = "no loop device: " + loop;
    loop.clear();
  } else {
    // losetup --show prints the device path followed by a newline, which is trimmed before mount
    // uses the path.
    loop.erase(loop.find_last_not_of('\n') + 1);
    if (::mount(loop.c_str(), mnt.c_str(), "ext4", 0, nullptr) != 0) {
      why = "cannot mount a casefold ext4 image (kernel without casefolding?)";
    }
  }
  if (why.empty()) {
    fs::create_directory(mnt + "/folded");
    fs::create_directory(mnt + "/plain");
    // +F sets the casefold attribute on the still-empty folder. plain gets no attribute and serves
    // as the control on the same volume.
    const std::string out = Shell("chattr +F " + mnt + "/folded");
    if (!out.starts_with("failed")) {
      EXPECT_FALSE(VolumeNames::CompositionIsChange(mnt + "/folded"));
      EXPECT_TRUE(VolumeNames::CompositionIsChange(mnt + "/plain"));
    } else {
      why = "chattr +F: " + out;
    }
    ::umount(mnt.c_str());
  }
  // Cleanup runs whether or not the test skips: the loop device is detached and the tree removed.
  // GTEST_SKIP comes last because it returns from the test.
  if (!loop.empty()) Shell("losetup -d " + loop);
  fs::remove_all(root);
  if (!why.empty()) GTEST_SKIP() << why;
}

}  // namespace
