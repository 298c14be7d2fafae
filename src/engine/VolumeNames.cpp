#include "engine/VolumeNames.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace VolumeNames {
namespace {

// f_type of the normalization-insensitive file systems Linux can mount.
constexpr long kHfsPlusMagic = 0x482B;
constexpr long kHfsXMagic = 0x4858;
constexpr long kApfsMagic = 0x42535041;  // "APSB", the linux-apfs driver

#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000
#endif

}  // namespace

bool CompositionIsChangeFd(int folderFd) {
  struct statfs info {};
  if (::fstatfs(folderFd, &info) == 0) {
    const long type = static_cast<long>(info.f_type);
    if (type == kHfsPlusMagic || type == kHfsXMagic || type == kApfsMagic) return false;
  }
  // ext4 and f2fs fold (and normalize) names in folders marked casefold.
  int flags = 0;
  if (::ioctl(folderFd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL) != 0) {
    return false;
  }
  return true;
}

bool CompositionIsChange(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(),
                        O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return true;
  const bool result = CompositionIsChangeFd(fd);
  ::close(fd);
  return result;
}

}  // namespace VolumeNames
