// The gear beside the Rename button: draws "Setting.pdf" (light appearance) or
// "DMSetting.pdf" (dark appearance) from the resources folder at the
// picture's own size, and raises Action on a press, or CommandkeyAction when
// Command (Ctrl here) is held at that moment; Space or Return raises Action
// when it has the keyboard focus. Assistive technology sees a button with a
// menu and can press it. A missing or unreadable picture draws
// nothing.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

class SettingButton : public QWidget {
  Q_OBJECT
 public:
  explicit SettingButton(QWidget* parent = nullptr);

  // The picture file's bytes, read on first use and kept for the rest of the
  // run (also when the reading failed: the file is not read again).
  static const QByteArray& PictureData(bool dark);
  // The picture made from those bytes at `devicePixelRatio`; null when the
  // data is missing or not a readable PDF.
  static QImage Picture(bool dark, qreal devicePixelRatio);
  // Reads the pictures from `folder` from now on and forgets what was read
  // (tests); an empty folder means the application's resources folder.
  static void SetResourcesFolder(const QString& folder);

  QSize sizeHint() const override { return QSize(20, 20); }

  // Raises Action at the button's centre, as Space does (also the press
  // action that assistive technology offers).
  void Press();

 signals:
  void Action(int x, int y);
  void CommandkeyAction(int x, int y);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  // Space or Return opens the menu, as a press does.
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent*) override { update(); }
  void focusOutEvent(QFocusEvent*) override { update(); }
};
