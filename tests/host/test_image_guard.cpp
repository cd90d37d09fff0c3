// No ,rw on an image the kernel uses: a loop device's backing file, a
// mounted filesystem's source or mount point.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix/image_guard.h"

namespace {

bool sameText(const std::string& a, const std::string& b) { return a == b; }

TEST(ImageGuard, NoWritesToAFileTheKernelUses) {
  std::vector<MountRecord> mounts(2);
  mounts[0].source = "/srv/disk.img";  // a filesystem mounted from the file itself
  mounts[0].mountPoint = "/mnt/a";
  mounts[1].source = "/dev/sda1";
  mounts[1].mountPoint = "/srv/bound.img";  // a file bound over
  const std::vector<std::string> loops = {"/srv/looped.img"};
  const struct {
    const char* path;
    ImageUse use;
  } cases[] = {
      {"/srv/looped.img", ImageUse::loopBacking},
      {"/srv/disk.img", ImageUse::mounted},
      {"/srv/bound.img", ImageUse::mounted},
      {"/srv/free.img", ImageUse::free},
  };
  for (const auto& c : cases) EXPECT_EQ(imageUseOf(c.path, loops, mounts, sameText), c.use) << c.path;
}

}  // namespace
