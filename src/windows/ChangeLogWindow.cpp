// The change-log window without a browser engine: the page is fetched with Qt
// Network and shown in a QTextBrowser, which renders the HTML subset of Qt's
// text documents and runs no scripts. Links go to the user's browser.
#include "windows/ChangeLogWindow.h"

#include <QDesktopServices>
#include <QInputDialog>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTextBrowser>

#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "windows/WindowPlacement.h"

QPointer<ChangeLogWindow> ChangeLogWindow::instance_;

namespace {

// A page that does not arrive within this time is given up.
constexpr int kTransferTimeoutMs = 20000;

bool Japanese() {
  return L10n::ActiveLanguage() == "ja";
}

// The text browser would read an image or style sheet that the page names by
// a relative path from the local file system (relative to the working
// folder): the fetched page must not reach local files, so it gets none.
class PageBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  // Not a null QVariant: the document would then read a file: URL itself.
  QVariant loadResource(int, const QUrl&) override { return QByteArray(); }
};

QString LoadingNote() {
  return Japanese() ? QStringLiteral("変更履歴を読み込んでいます…")
                    : QStringLiteral("Loading the change log…");
}

}  // namespace

ChangeLogWindow* ChangeLogWindow::Instance() {
  return instance_.data();
}

ChangeLogWindow* ChangeLogWindow::ShowChangeLog() {
  if (!instance_) {
    instance_ = new ChangeLogWindow();
    instance_->Event_Opening();
  }
  ChangeLogWindow* w = instance_.data();
  if (w->isMinimized()) w->showNormal();
  w->show();
  w->raise();
  w->activateWindow();
  return w;
}

ChangeLogWindow::ChangeLogWindow()
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                               Qt::WindowMinimizeButtonHint) {
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QString::fromStdString(Localized::Change_Log()));
  MainMenuBar::Install(this);
  resize(600, 400);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);

  view_ = new PageBrowser(this);
  view_->setObjectName(QStringLiteral("HTMLViewer1"));
  view_->setFocusPolicy(Qt::StrongFocus);
  // Every link is handed on: the viewer itself never follows one, so it
  // never reads a local file or a second address.
  view_->setOpenLinks(false);
  view_->setOpenExternalLinks(false);
  // No context menu, as in the page itself.
  view_->setContextMenuPolicy(Qt::NoContextMenu);
  connect(view_, &QTextBrowser::anchorClicked, this, &ChangeLogWindow::LinkActivated);
  // As central widget it follows every edge of the window.
  setCentralWidget(view_);
  setFocusProxy(view_);
  network_ = new QNetworkAccessManager(this);
  HTMLViewer1_Opening();
}

ChangeLogWindow::~ChangeLogWindow() {
  // A fetch still under way ends without reaching the half-destroyed window.
  if (reply_) {
    reply_->disconnect(this);
    reply_->abort();
  }
}

bool ChangeLogWindow::eventFilter(QObject* watched, QEvent* event) {
  return QMainWindow::eventFilter(watched, event);
}

void ChangeLogWindow::RefreshEditState() {
  // A read-only page has nothing to undo or redo.
  canUndo_ = false;
  canRedo_ = false;
}

void ChangeLogWindow::HTMLViewer1_Opening() {
  requested_ = ChangeLogAddress(ChangeLogBase(), GetUUID());
  Fetch();
}

void ChangeLogWindow::Fetch() {
  state_ = PageState::Loading;
  view_->setPlainText(LoadingNote());
  QNetworkRequest request(requested_);
  // Redirects are followed only from HTTPS to HTTPS.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setTransferTimeout(kTransferTimeoutMs);
  reply_ = network_->get(request);
  QNetworkReply* reply = reply_.data();
  connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
    if (received > kMaxPageBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this, [this, reply] {
    reply->deleteLater();
    if (reply != reply_.data()) return;
    reply_ = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
      ShowUnavailable(reply->errorString());
      return;
    }
    const QUrl base = reply->url();
    ShowPage(reply->read(kMaxPageBytes), base);
  });
}

void ChangeLogWindow::ShowPage(const QByteArray& html, const QUrl& base) {
  // The page's own <meta charset> (any that ICU knows, Shift_JIS too), else
  // UTF-8.
  QStringDecoder decode(QStringConverter::Utf8);
  static const QRegularExpression charset(
      QStringLiteral("<meta[^>]*charset\\s*=\\s*[\"']?([A-Za-z0-9_.:-]+)"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch named = charset.match(QString::fromLatin1(html.left(2048)));
  if (named.hasMatch()) {
    QStringDecoder byName(named.captured(1).toLatin1().constData());
    if (byName.isValid()) decode = std::move(byName);
  }
  const QString text = decode(html);
  view_->document()->setBaseUrl(base);
  view_->setHtml(text);
  state_ = PageState::Shown;
  emit pageStateChanged();
}

void ChangeLogWindow::ShowUnavailable(const QString& reason) {
  const QString address = requested_.toString(QUrl::FullyEncoded).toHtmlEscaped();
  QString html;
  if (Japanese()) {
    html = QStringLiteral(
               "<h3>変更履歴を読み込めませんでした</h3>"
               "<p>このコンピュータがオフラインか、ページのサーバに接続できません。"
               "ネットワーク接続を確かめてから、もう一度［ヘルプ］メニューの［変更履歴］を"
               "選んでください。</p><p>ブラウザで開く: <a href=\"%1\">%1</a></p>"
               "<p><small>%2</small></p>")
               .arg(address, reason.toHtmlEscaped());
  } else {
    html = QStringLiteral(
               "<h3>The change log could not be loaded</h3>"
               "<p>This computer seems to be offline, or the page’s server cannot be reached. "
               "Check the network connection and choose Help › Change Log again.</p>"
               "<p>Open it in your browser: <a href=\"%1\">%1</a></p>"
               "<p><small>%2</small></p>")
               .arg(address, reason.toHtmlEscaped());
  }
  view_->document()->setBaseUrl(QUrl());
  view_->setHtml(html);
  state_ = PageState::Unavailable;
  emit pageStateChanged();
}

void ChangeLogWindow::LinkActivated(const QUrl& link) {
  // A link within the page scrolls to its anchor; any other goes to the
  // user's browser (or mail program), never to a local file.
  const QUrl url = view_->document()->baseUrl().resolved(link);
  if (url.hasFragment() && url.adjusted(QUrl::RemoveFragment) ==
                               view_->document()->baseUrl().adjusted(QUrl::RemoveFragment)) {
    view_->scrollToAnchor(url.fragment());
    return;
  }
  if (url.scheme() == u"https" || url.scheme() == u"http" || url.scheme() == u"mailto") {
    QDesktopServices::openUrl(url);
  }
}

void ChangeLogWindow::Event_Opening() {
  WindowPlacement::SetWindowBounds(this, 20, 20, WindowPlacement::WindowFrame(this).width,
                                   WindowPlacement::WindowFrame(this).height);
  WindowPlacement::AdjustWindow(this);
}

// The Edit menu reaches the page through the responder chain (Validate,
// Perform), which knows whether there is a selection to copy.
bool ChangeLogWindow::HasMenuHandler(const QString&) const {
  return false;
}

bool ChangeLogWindow::MenuItemEnabled(const QString&) const {
  return false;
}

bool ChangeLogWindow::HandleMenuItem(const QString&) {
  return false;
}

bool ChangeLogWindow::RespondsTo(const QString& s) const {
  return s == u"undo:" || s == u"redo:" || s == u"cut:" || s == u"copy:" || s == u"paste:" ||
         s == u"delete:" || s == u"selectAll:" || s == u"performFindPanelAction:";
}

bool ChangeLogWindow::Validate(const QString& s, int tag) const {
  // The page is read-only: nothing to undo, cut, paste or delete.
  if (s == u"copy:") return view_->textCursor().hasSelection();
  if (s == u"selectAll:") return true;
  // Only "show the find panel" is offered.
  if (s == u"performFindPanelAction:") return tag == 1;
  return false;
}

bool ChangeLogWindow::CanRedo() const {
  return canRedo_;
}

bool ChangeLogWindow::Perform(const QString& s, int tag) {
  if (s == u"copy:") {
    view_->copy();
  } else if (s == u"selectAll:") {
    view_->selectAll();
  } else if (s == u"performFindPanelAction:" && tag == 1) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromStdString(LocalizedMenu::kFind()),
                                               QString(), QLineEdit::Normal, QString(), &ok);
    if (ok && !text.isEmpty() && !view_->find(text)) {
      // From the top once more when the rest of the page holds no match.
      view_->moveCursor(QTextCursor::Start);
      view_->find(text);
    }
  } else {
    return false;
  }
  return true;
}
