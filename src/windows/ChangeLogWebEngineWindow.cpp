// The change-log window with Qt WebEngine (-DQUILLANE_WEBENGINE=ON): the page
// in an embedded web view, its own undo and redo state asked from the page.
#include <QAction>
#include <QEvent>
#include <QInputDialog>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include "l10n/Localized.h"
#include "menus/MainMenuBar.h"
#include "windows/ChangeLogWindow.h"
#include "windows/WindowPlacement.h"

QPointer<ChangeLogWindow> ChangeLogWindow::instance_;

namespace {

struct EditBinding {
  const char* item;
  const char* selector;
};

// The Edit menu's items and the web view's commands they stand for.
constexpr EditBinding kEditBindings[] = {
    {"EditCut", "cut:"},      {"EditCopy", "copy:"},           {"EditPaste", "paste:"},
    {"EditClear", "delete:"}, {"EditSelectAll", "selectAll:"},
};

QString SelectorForItem(const QString& item) {
  for (const EditBinding& b : kEditBindings)
    if (item == QLatin1String(b.item)) return QString::fromLatin1(b.selector);
  return {};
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

  view_ = new QWebEngineView(this);
  view_->setObjectName(QStringLiteral("HTMLViewer1"));
  view_->setFocusPolicy(Qt::StrongFocus);
  // As central widget it follows every edge of the window.
  setCentralWidget(view_);
  setFocusProxy(view_);
  // The page's own undo and redo actions stay enabled whatever the page can
  // do, so the state is asked from the page itself.
  connect(view_, &QWebEngineView::loadFinished, this, [this] {
    if (QWidget* input = view_->focusProxy(); input && input != watchedInput_) {
      input->installEventFilter(this);
      watchedInput_ = input;
    }
    RefreshEditState();
  });
  connect(view_, &QWebEngineView::selectionChanged, this, &ChangeLogWindow::RefreshEditState);
  HTMLViewer1_Opening();
}

bool ChangeLogWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedInput_) {
    switch (event->type()) {
      case QEvent::KeyRelease:
      case QEvent::InputMethod:
      case QEvent::MouseButtonRelease:
        RefreshEditState();
        break;
      default:
        break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void ChangeLogWindow::RefreshEditState() {
  QPointer<ChangeLogWindow> self(this);
  view_->page()->runJavaScript(QStringLiteral("[document.queryCommandEnabled(\"undo\"), "
                                              "document.queryCommandEnabled(\"redo\")]"),
                               QWebEngineScript::ApplicationWorld, [self](const QVariant& result) {
                                 if (!self) return;
                                 const QVariantList states = result.toList();
                                 self->canUndo_ = states.size() == 2 && states.at(0).toBool();
                                 self->canRedo_ = states.size() == 2 && states.at(1).toBool();
                               });
}

ChangeLogWindow::~ChangeLogWindow() = default;

void ChangeLogWindow::HTMLViewer1_Opening() {
  // A script run now would only reach the empty page that the load replaces;
  // installed in the page, it runs in every document the view shows.
  QWebEngineScript script;
  script.setName(QStringLiteral("NoContextMenu"));
  script.setSourceCode(QString::fromLatin1(kContextMenuScript));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  view_->page()->scripts().insert(script);

  requested_ = ChangeLogAddress(ChangeLogBase(), GetUUID());
  view_->load(requested_);
}

void ChangeLogWindow::Event_Opening() {
  WindowPlacement::SetWindowBounds(this, 20, 20, WindowPlacement::WindowFrame(this).width,
                                   WindowPlacement::WindowFrame(this).height);
  WindowPlacement::AdjustWindow(this);
}

bool ChangeLogWindow::HasMenuHandler(const QString& itemName) const {
  return !SelectorForItem(itemName).isEmpty();
}

bool ChangeLogWindow::MenuItemEnabled(const QString& itemName) const {
  return HasMenuHandler(itemName);
}

bool ChangeLogWindow::HandleMenuItem(const QString& itemName) {
  const QString selector = SelectorForItem(itemName);
  if (selector.isEmpty()) return false;
  return const_cast<ChangeLogWindow*>(this)->Perform(selector, 0);
}

bool ChangeLogWindow::RespondsTo(const QString& s) const {
  return s == u"undo:" || s == u"redo:" || s == u"cut:" || s == u"copy:" || s == u"paste:" ||
         s == u"delete:" || s == u"selectAll:" || s == u"performFindPanelAction:";
}

bool ChangeLogWindow::Validate(const QString& s, int tag) const {
  QWebEnginePage* page = view_->page();
  if (s == u"undo:") return canUndo_;
  if (s == u"redo:") return canRedo_;
  if (s == u"cut:" || s == u"copy:" || s == u"delete:") return page->hasSelection();
  // Only "show the find panel" is offered.
  if (s == u"performFindPanelAction:") return tag == 1;
  return true;
}

bool ChangeLogWindow::CanRedo() const {
  return canRedo_;
}

bool ChangeLogWindow::Perform(const QString& s, int tag) {
  QWebEnginePage* page = view_->page();
  if (s == u"undo:") {
    page->triggerAction(QWebEnginePage::Undo);
  } else if (s == u"redo:") {
    page->triggerAction(QWebEnginePage::Redo);
  } else if (s == u"cut:") {
    page->triggerAction(QWebEnginePage::Cut);
  } else if (s == u"copy:") {
    page->triggerAction(QWebEnginePage::Copy);
  } else if (s == u"paste:") {
    page->triggerAction(QWebEnginePage::Paste);
  } else if (s == u"delete:") {
    // The page has no action of its own for deleting the selection.
    page->runJavaScript(QStringLiteral("document.execCommand(\"delete\");"));
  } else if (s == u"selectAll:") {
    page->triggerAction(QWebEnginePage::SelectAll);
  } else if (s == u"performFindPanelAction:" && tag == 1) {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QString::fromStdString(LocalizedMenu::kFind()),
                                               QString(), QLineEdit::Normal, QString(), &ok);
    if (ok) page->findText(text);
  } else {
    return false;
  }
  if (s != u"selectAll:" && s != u"copy:") {
    // The page applies the edit asynchronously; ask again once it has.
    RefreshEditState();
    QPointer<ChangeLogWindow> self(this);
    QTimer::singleShot(150, this, [self] {
      if (self) self->RefreshEditState();
    });
  }
  return true;
}
