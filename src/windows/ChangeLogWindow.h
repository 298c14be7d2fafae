// The change-log window: the maker's change-log page in an embedded web view.
// There is at most one; asking for it again brings the open one to the front
// without reloading it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "menus/CocoaMenu.h"
#include "menus/MenuHandler.h"

class QWebEngineView;

class ChangeLogWindow : public QMainWindow, public MenuHandler, public CocoaMenu::Responder {
  Q_OBJECT
 public:
  // Shows the one change-log window in front, creating it when none is open.
  static ChangeLogWindow* ShowChangeLog();
  // The open change-log window, or null.
  static ChangeLogWindow* Instance();

  // The fixed path of the page on the maker's host.
  static constexpr const char* kChangeLogPath =
      "/app-page/assets/change-log/quillane-change-log.html";
  // The script that suppresses the browser's context menu in the page.
  static constexpr const char* kContextMenuScript =
      "document.addEventListener(\"contextmenu\", function(e){ e.preventDefault(); }, false);";
  // Environment variable that overrides the HTTPS base of the page address.
  static constexpr const char* kBaseEnvironmentVariable = "QUILLANE_CHANGELOG_BASE";
  static constexpr const char* kDefaultBase = "https://quillane.github.io";

  // A fresh UUID: 36 characters, uppercase hexadecimal groups 8-4-4-4-12.
  static QString GetUUID();
  // The base in use: the environment override when it is a plain HTTPS
  // origin, otherwise the default.
  static QString ChangeLogBase();
  // base + path + "?" + uuid; an empty URL when base is not HTTPS.
  static QUrl ChangeLogAddress(const QString& base, const QString& uuid);

  ~ChangeLogWindow() override;

  // The address this window asked its web view to load.
  QUrl RequestedAddress() const { return requested_; }
  QWebEngineView* HTMLViewer1() const { return view_; }

  // MenuHandler: the Edit menu's items act on the web view.
  bool HasMenuHandler(const QString& itemName) const override;
  bool MenuItemEnabled(const QString& itemName) const override;
  bool HandleMenuItem(const QString& itemName) override;

  // CocoaMenu::Responder: undo, redo, select all and find go to the web view.
  bool RespondsTo(const QString& selector) const override;
  bool Validate(const QString& selector, int tag) const override;
  bool HasUndoManager() const override { return true; }
  // The page's undo and redo availability as last reported by the page; it
  // is asked again after loads, selection changes, input and edits.
  void RefreshEditState();
  bool CanRedo() const override;
  bool Perform(const QString& selector, int tag) override;

 private:
  ChangeLogWindow();
  void HTMLViewer1_Opening();
  void Event_Opening();

  bool eventFilter(QObject* watched, QEvent* event) override;

  QWebEngineView* view_ = nullptr;
  QUrl requested_;
  bool canUndo_ = false;
  bool canRedo_ = false;
  QPointer<QWidget> watchedInput_;
  static QPointer<ChangeLogWindow> instance_;
};
