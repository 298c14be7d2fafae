// quillane-cli on a real volume that ignores letter case (exFAT through
// FUSE): the walk tells how the folder compares names, and the dry run marks
// a proposal that only differs in case from a name the folder holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../ExfatMount.h"

namespace {

class CliOnExfat : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { volume_.Mount(); }
  static void TearDownTestSuite() { volume_.Unmount(); }

  static std::string DryRun(const std::string& dir) {
    std::string out;
    ExfatMount::Sh(std::string(QUILLANE_CLI_PATH) + " -r '" + dir + "'", &out);
    return out;
  }

  static inline ExfatMount::Volume volume_;
};

// "Ａ.txt" (full-width A) is proposed as "A.txt" beside "a.txt": the same
// name on a volume that ignores case, another one where case counts.
TEST_F(CliOnExfat, AProposalTakenIgnoringCaseIsMarkedOnlyWhereTheVolumeIgnoresCase) {
  if (!volume_.mounted) GTEST_SKIP() << volume_.skip;
  const std::string exact = volume_.base + "/exact";
  const std::string folding = volume_.mount + "/folding";
  for (const std::string& dir : {exact, folding}) {
    std::filesystem::create_directory(dir);
    std::ofstream(dir + "/a.txt") << "a";
    std::ofstream(dir + "/\xEF\xBC\xA1.txt") << "A";
  }
  const std::string shown = "\xEF\xBC\xA1.txt \xE2\x86\x92 A.txt";
  const std::string onExfat = DryRun(folding);
  EXPECT_NE(onExfat.find(shown + "  (exists)"), std::string::npos) << onExfat;
  const std::string onExact = DryRun(exact);
  EXPECT_NE(onExact.find(shown + "\n"), std::string::npos) << onExact;
  EXPECT_EQ(onExact.find("(exists)"), std::string::npos) << onExact;
}

}  // namespace
