// The gear pictures: read once, drawn by appearance, nothing when missing.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "UiTestSupport.h"
#include "windows/SettingButton.h"

namespace {

class SettingButtonTest : public ::testing::Test {
 protected:
  void TearDown() override { SettingButton::SetResourcesFolder(QString()); }
};

TEST_F(SettingButtonTest, DrawsTwentyPointPicturesForEachAppearance) {
  // The pictures built into the program, not files beside it.
  SettingButton::SetResourcesFolder(QString());
  const QImage light = SettingButton::Picture(false, 1.0);
  const QImage dark = SettingButton::Picture(true, 1.0);
  ASSERT_FALSE(light.isNull());
  ASSERT_FALSE(dark.isNull());
  EXPECT_EQ(light.size(), QSize(20, 20));
  EXPECT_EQ(SettingButton::Picture(false, 2.0).size(), QSize(40, 40));
  EXPECT_NE(light, dark);
  // The gear is drawn (its rim is opaque) around a see-through hole.
  EXPECT_GT(qAlpha(light.pixel(10, 2)), 200);
  EXPECT_EQ(qAlpha(light.pixel(10, 10)), 0);
}

TEST_F(SettingButtonTest, MissingOrBrokenFilesDrawNothingAndAreReadOnce) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  SettingButton::SetResourcesFolder(dir.path());
  EXPECT_TRUE(SettingButton::PictureData(false).isEmpty());
  EXPECT_TRUE(SettingButton::Picture(false, 1.0).isNull());
  // Not read again, even once the file is there.
  QFile::copy(QStringLiteral(":/quillane/Setting.pdf"),
              dir.filePath(QStringLiteral("Setting.pdf")));
  EXPECT_TRUE(SettingButton::PictureData(false).isEmpty());

  {
    QFile broken(dir.filePath(QStringLiteral("DMSetting.pdf")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("%PDF-1.4 this is not a document");
  }
  EXPECT_TRUE(SettingButton::Picture(true, 1.0).isNull());

  SettingButton button;
  button.resize(20, 20);
  const QImage drawn = button.grab().toImage();  // paints without a picture
  EXPECT_EQ(drawn.size(), QSize(20, 20));
}

}  // namespace
