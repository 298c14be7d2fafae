// The change-log window: the maker's change-log page, fetched with Qt Network
// and shown in a text browser (links open in the user's browser), or, in a
// build with QUILLANE_WEBENGINE, in an embedded web view. There is at most
// one; asking for it again brings the open one to the front without
// reloading it.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QUrl>

#include "menus/MenuCommands.h"
#include "menus/MenuHandler.h"

#ifdef QUILLANE_WEBENGINE
class QWebEngineView;
using ChangeLogViewer = QWebEngineView;
#else
class QNetworkAccessManager;
class QNetworkReply;
class QTextBrowser;
using ChangeLogViewer = QTextBrowser;
#endif

class ChangeLogWindow : public QMainWindow, public MenuHandler, public MenuCommands::Responder {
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

  // The address this window asked its viewer to load.
  QUrl RequestedAddress() const { return requested_; }
  ChangeLogViewer* HTMLViewer1() const { return view_; }

#ifndef QUILLANE_WEBENGINE
  // What the text browser shows: a note while the page is fetched, the page,
  // or the note that it could not be fetched.
  enum class PageState{Loading, Shown, Unavailable};
  PageState State() const {
    return state_;
  }
  // The page is cut off beyond this size rather than read whole.
  static constexpr qint64 kMaxPageBytes = 4 << 20;
  // Shows a fetched page (also used by the tests with a page of their own).
  void ShowPage(const QByteArray& html, const QUrl& base);
  // Shows the note that the page could not be fetched, with `reason`.
  void ShowUnavailable(const QString& reason);
 signals:
  void pageStateChanged();

 public:
#endif

  // MenuHandler: the Edit menu's items act on the viewer.
  bool HasMenuHandler(const QString& itemName) const override;
  bool MenuItemEnabled(const QString& itemName) const override;
  bool HandleMenuItem(const QString& itemName) override;

  // MenuCommands::Responder: undo, redo, select all and find go to the viewer.
  bool RespondsTo(const QString& selector) const override;
  bool Validate(const QString& selector, int tag) const override;
  bool HasUndoManager() const override {
    return true;
  }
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

#ifndef QUILLANE_WEBENGINE
  void Fetch();
  void LinkActivated(const QUrl& url);
  QNetworkAccessManager* network_ = nullptr;
  QPointer<QNetworkReply> reply_;
  PageState state_ = PageState::Loading;
#endif
  ChangeLogViewer* view_ = nullptr;
  QUrl requested_;
  bool canUndo_ = false;
  bool canRedo_ = false;
  QPointer<QWidget> watchedInput_;
  static QPointer<ChangeLogWindow> instance_;
};
