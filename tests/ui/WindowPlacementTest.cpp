/*
 * Tests a window-placement helper that keeps a window's frame inside a screen's available area.
 * The first tests run rect cases through AdjustWindow, which moves the frame, grows it to a
 * content minimum when it may resize, and shrinks it when it is larger than the area.
 * ScreenIndexFor picks the screen a frame mostly lies on. The last tests drive the widget-level
 * calls on real Qt windows, showing them and processing events before measuring.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QToolBar>

#include "windows/WindowPlacement.h"

namespace {

using WindowPlacement::Rect;
using WindowPlacement::Size;

// A screen whose available area starts below a 25-point menu bar:
// AL 0, AT 25, AW 1440, AH 875, so AR 1440 and AB 900.
constexpr Rect kArea{0, 25, 1440, 875};

// One row of the table: the frame before and after, with the content minimum and the title-bar
// size the helper needs.
struct AdjustCase {
  const char* what;
  Rect frame;
  Size minimum;
  bool resizable;
  // Added to the minimum before comparing, so the minimum applies to the content only.
  Size decoration;
  Rect expected;
};

// Grow first, then place: in "grows to minimum", width 600 becomes 750, so the right edge 1750
// overflows AR 1440 by 310 and left goes from 1000 to 690.
const AdjustCase kAdjustCases[] = {
    {"inside stays", {100, 100, 800, 600}, {}, true, {}, {100, 100, 800, 600}},
    {"touching every edge stays", {0, 25, 1440, 875}, {}, true, {}, {0, 25, 1440, 875}},
    {"top under the menu bar moves down", {100, 10, 800, 600}, {}, true, {}, {100, 25, 800, 600}},
    {"top under menu bar and too tall", {100, 10, 800, 1000}, {}, true, {}, {100, 25, 800, 875}},
    {"100 over the right moves 100 left", {740, 100, 800, 600}, {}, true, {}, {640, 100, 800, 600}},
    {"right overflow past AL shrinks", {100, 100, 1500, 600}, {}, true, {}, {0, 100, 1440, 600}},
    {"over the bottom moves up", {100, 400, 800, 600}, {}, true, {}, {100, 300, 800, 600}},
    {"bottom overflow past AT shrinks", {100, 100, 800, 900}, {}, true, {}, {100, 25, 800, 875}},
    {"left of AL moves right", {-50, 100, 800, 600}, {}, true, {}, {0, 100, 800, 600}},
    {"wider than AW and left of AL", {-100, 100, 1600, 600}, {}, true, {}, {0, 100, 1440, 600}},
    {"detached screen to the right", {2000, 100, 800, 600}, {}, true, {}, {640, 100, 800, 600}},
    {"detached screen below", {100, 1200, 800, 600}, {}, true, {}, {100, 300, 800, 600}},
    {"detached screen to the left", {-2000, 100, 800, 600}, {}, true, {}, {0, 100, 800, 600}},
    {"detached screen above", {100, -1000, 800, 600}, {}, true, {}, {100, 25, 800, 600}},
    {"resizable below minimum grows",
     {100, 100, 600, 500},
     {750, 520},
     true,
     {},
     {100, 100, 750, 520}},
    {"fixed-size below minimum keeps size",
     {100, 100, 600, 500},
     {750, 520},
     false,
     {},
     {100, 100, 600, 500}},
    {"minimum counts content, not title bar",
     {100, 100, 750, 528},
     {750, 520},
     true,
     {0, 28},
     {100, 100, 750, 548}},
    {"grows to minimum, then is placed",
     {1000, 100, 600, 500},
     {750, 520},
     true,
     {},
     {690, 100, 750, 520}},
    {"both overflows at once", {1000, 500, 800, 600}, {}, true, {}, {640, 300, 800, 600}},
};

// In "100 over the right", right edge 740+800=1540 exceeds AR 1440 by 100, so left becomes 640.
// When the width exceeds AW 1440, left is set to AL 0 and the width to 1440.
TEST(WindowPlacementAdjust, PlacesFrameInsideAvailableArea) {
  for (const AdjustCase& c : kAdjustCases) {
    const Rect got =
        WindowPlacement::AdjustWindow(c.frame, kArea, c.minimum, c.resizable, c.decoration);
    // Names the case and prints the rect got, so one failing row is easy to find in the loop.
    EXPECT_EQ(got, c.expected) << c.what << ": got " << got.left << "," << got.top << ","
                               << got.width << "," << got.height;
  }
}

TEST(WindowPlacementAdjust, WorksOnAnAreaAwayFromTheOrigin) {
  // A second screen to the right of the main one.
  const Rect area{1440, 0, 1920, 1080};
  // Right edge 3800 passes the area's end 3360 by 440, so left becomes 2560. The decoration
  // argument is left out here.
  EXPECT_EQ(WindowPlacement::AdjustWindow({3000, 100, 800, 600}, area, {}, true),
            (Rect{2560, 100, 800, 600}));
  EXPECT_EQ(WindowPlacement::AdjustWindow({100, 100, 800, 600}, area, {}, true),
            (Rect{1440, 100, 800, 600}));
}

struct ScreenCase {
  const char* what;
  Rect frame;
  int expected;
};

// The screen with the largest overlap wins. A frame at 1300..2100 has 140 on screen 0 and 660 on
// screen 1. A frame at 1000..1800 has 440 against 360.
TEST(WindowPlacementScreen, PicksScreenWithLargestPartOrFirst) {
  const std::vector<Rect> screens = {{0, 0, 1440, 900}, {1440, 0, 1920, 1080}};
  const ScreenCase cases[] = {
      {"on the main screen", {100, 100, 800, 600}, 0},
      {"on the second screen", {2000, 100, 800, 600}, 1},
      {"mostly on the second", {1300, 100, 800, 600}, 1},
      {"mostly on the main", {1000, 100, 800, 600}, 0},
      {"on no screen", {5000, 5000, 800, 600}, 0},
      {"touching an edge only", {3360, 0, 100, 100}, 0},
  };
  for (const ScreenCase& c : cases)
    EXPECT_EQ(WindowPlacement::ScreenIndexFor(c.frame, screens), c.expected) << c.what;
  // An empty screen list also yields index 0.
  EXPECT_EQ(WindowPlacement::ScreenIndexFor({0, 0, 10, 10}, {}), 0);
}

TEST(WindowPlacementWidget, PullsWindowOntoItsScreen) {
  QWidget window;
  window.setMinimumSize(64, 64);
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Starts 100 in from the area's right and 50 from its bottom, so the 300 by 200 window overflows
  // both edges.
  window.setGeometry(area.right() - 100, area.bottom() - 50, 300, 200);
  window.show();
  // Lets the shown window take its geometry before AdjustWindow reads it.
  QCoreApplication::processEvents();

  WindowPlacement::AdjustWindow(&window);
  const Rect frame = WindowPlacement::WindowFrame(&window);
  // Compares with x plus width because QRect::right() is one less than that; the frame should end
  // exactly at the area's edge.
  EXPECT_EQ(frame.right(), area.x() + area.width());
  EXPECT_EQ(frame.bottom(), area.y() + area.height());
  // Only moved: the window already meets its 64 by 64 minimum.
  EXPECT_EQ(window.width(), 300);
  EXPECT_EQ(window.height(), 200);
}

TEST(WindowPlacementWidget, WindowOnNoScreenGoesToFirstScreen) {
  QWidget window;
  // Never shown, and 50000 lies on no screen, so the first screen is used.
  window.setGeometry(50000, 50000, 200, 100);
  EXPECT_EQ(WindowPlacement::GetWindowScreen(&window), QGuiApplication::screens().first());
  WindowPlacement::AdjustWindow(&window);
  const QRect area = QGuiApplication::screens().first()->availableGeometry();
  EXPECT_TRUE(area.contains(window.frameGeometry())) << window.frameGeometry().x();
}

TEST(WindowPlacementWidget, SetWindowBoundsSetsTheWholeFrame) {
  QWidget window;
  WindowPlacement::SetWindowBounds(&window, 30, 40, 320, 240);
  EXPECT_EQ(WindowPlacement::WindowFrame(&window), (Rect{30, 40, 320, 240}));
}

TEST(WindowPlacementWidget, FullHeightKeepsContentAtTheTop) {
  auto build = [](QMainWindow& w) {
    w.addToolBar(new QToolBar(&w));  // empty, as the main window's is
    w.setCentralWidget(new QLabel(QStringLiteral("content")));
    w.resize(400, 300);
  };
  QMainWindow plain;
  build(plain);
  plain.show();
  QCoreApplication::processEvents();
  // Guards the premise; without it, the check on y being 0 below would prove nothing.
  ASSERT_GT(plain.centralWidget()->y(), 0) << "an empty toolbar should take room by default";

  QMainWindow styled;
  build(styled);
  WindowPlacement::SetFullHeight(&styled);
  styled.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(styled.centralWidget()->y(), 0);
  // SetFullHeight changes where the content sits, not the window's size.
  EXPECT_EQ(styled.size(), QSize(400, 300));
}

}  // namespace
