/*
 * Adapts Qt widgets, windows and the application to the Responder interface and uses them to route
 * menu commands along a focus chain. FocusChain lists the focus widget, its parents up to its
 * window, then the application; ResolveTarget walks that list and asks ResponderFor for each
 * object, which prefers the object's own Responder over a built-in adapter picked by qobject_cast.
 * SendAction and MenuCommandItem then validate and perform on that first target. Responders are
 * built fresh on each call and hold raw pointers, so a Target must not outlive the objects of its
 * chain.
 */
#include "menus/MenuCommands.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace MenuCommands {
namespace {

// Text widgets claim all of these except undo even when they cannot perform them, so a read-only
// field stops the search and the item shows disabled instead of passing "cut:" to its parents.
bool IsEditSelector(const QString& s) {
  return s == u"undo:" || s == u"redo:" || s == u"selectAll:" || s == u"cut:" || s == u"copy:" ||
         s == u"paste:" || s == u"delete:";
}

// The edit commands every text widget performs the same way; only deleting
// the selection differs between them.
template <typename Edit, typename DeleteSelection>
bool PerformEditCommand(Edit* edit, const QString& s, DeleteSelection deleteSelection) {
  // The tag is not used; false comes back only for a selector outside the seven edit commands.
  if (s == u"undo:")
    edit->undo();
  else if (s == u"redo:")
    edit->redo();
  else if (s == u"cut:")
    edit->cut();
  else if (s == u"copy:")
    edit->copy();
  else if (s == u"paste:")
    edit->paste();
  else if (s == u"delete:")
    deleteSelection();
  else if (s == u"selectAll:")
    edit->selectAll();
  else
    return false;
  return true;
}

// Single-line text fields keep their own undo history.
class LineEditResponder : public Responder {
 public:
  explicit LineEditResponder(QLineEdit* edit) : edit_(edit) {}
  // Undo stays with the field only while it holds an undo step of its own;
  // otherwise the window behind it may take the command.
  bool RespondsTo(const QString& s) const override {
    // Example: a field with an empty undo history fails Validate, so RespondsTo is false and
    // ResolveTarget moves on to the field's parent.
    return s == u"undo:" ? Validate(s, 0) : IsEditSelector(s);
  }
  bool Validate(const QString& s, int) const override {
    const bool writable = !edit_->isReadOnly();
    const bool selected = edit_->hasSelectedText();
    if (s == u"undo:") return writable && edit_->isUndoAvailable();
    if (s == u"redo:") return writable && edit_->isRedoAvailable();
    if (s == u"cut:" || s == u"delete:") return writable && selected;
    // Password and no-echo fields never allow copying, even with a selection.
    if (s == u"copy:") return selected && edit_->echoMode() == QLineEdit::Normal;
    if (s == u"paste:") return writable;
    // Every selector not matched above is treated as Select All, which needs some text.
    return !edit_->text().isEmpty();  // selectAll:
  }
  // Always true here, so the Redo item's state for a line edit depends on CanRedo alone.
  bool HasUndoManager() const override { return true; }
  bool CanRedo() const override { return edit_->isRedoAvailable(); }
  bool Perform(const QString& s, int) override {
    return PerformEditCommand(edit_, s, [this] { edit_->del(); });
  }

 private:
  QLineEdit* edit_;
};

// QTextEdit and QPlainTextEdit share this shape but no base class with it.
template <typename Edit>
class TextEditResponder : public Responder {
 public:
  explicit TextEditResponder(Edit* edit) : edit_(edit) {}
  bool RespondsTo(const QString& s) const override {
    return s == u"undo:" ? Validate(s, 0) : IsEditSelector(s);
  }
  bool Validate(const QString& s, int) const override {
    const bool writable = !edit_->isReadOnly();
    const bool selected = edit_->textCursor().hasSelection();
    if (s == u"undo:") return writable && edit_->document()->isUndoAvailable();
    if (s == u"redo:") return writable && edit_->document()->isRedoAvailable();
    if (s == u"cut:" || s == u"delete:") return writable && selected;
    if (s == u"copy:") return selected;
    // canPaste also checks that the clipboard holds something the widget accepts.
    if (s == u"paste:") return writable && edit_->canPaste();
    return !edit_->document()->isEmpty();  // selectAll:
  }
  // A widget with undo/redo turned off counts as having no history, which keeps the Redo item
  // disabled.
  bool HasUndoManager() const override { return edit_->isUndoRedoEnabled(); }
  bool CanRedo() const override { return edit_->document()->isRedoAvailable(); }
  bool Perform(const QString& s, int) override {
    return PerformEditCommand(edit_, s, [this] { edit_->textCursor().removeSelectedText(); });
  }

 private:
  Edit* edit_;
};

// Lists and tables that allow selecting more than one row answer Select All.
class ItemViewResponder : public Responder {
 public:
  explicit ItemViewResponder(QAbstractItemView* view) : view_(view) {}
  bool RespondsTo(const QString& s) const override {
    // Single-selection and no-selection views do not claim the command, so the chain continues
    // past them.
    if (s != u"selectAll:") return false;
    const auto mode = view_->selectionMode();
    return mode == QAbstractItemView::ExtendedSelection ||
           mode == QAbstractItemView::MultiSelection ||
           mode == QAbstractItemView::ContiguousSelection;
  }
  bool Validate(const QString&, int) const override {
    // Only rows under the root index count; a missing or empty model disables the item.
    return view_->model() != nullptr && view_->model()->rowCount(view_->rootIndex()) > 0;
  }
  bool Perform(const QString&, int) override {
    view_->selectAll();
    return true;
  }

 private:
  QAbstractItemView* view_;
};

// Example: flags holding only Qt::Window carry no customizing bit, so every hint answers true;
// with CustomizeWindowHint and WindowCloseButtonHint set, the minimize hint answers false.
bool HasButtonHint(const QWidget* window, Qt::WindowType hint) {
  const Qt::WindowFlags flags = window->windowFlags();
  constexpr Qt::WindowFlags kCustomizing = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                           Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
  // Without any hint the window manager shows every button.
  return !(flags & kCustomizing) || flags.testFlag(hint);
}

// Top-level windows close, minimize and zoom themselves.
class WindowResponder : public Responder {
 public:
  explicit WindowResponder(QWidget* window) : window_(window) {}
  bool RespondsTo(const QString& s) const override {
    return s == u"performClose:" || s == u"performMiniaturize:" || s == u"performZoom:";
  }
  bool Validate(const QString& s, int) const override {
    if (s == u"performMiniaturize:") return HasButtonHint(window_, Qt::WindowMinimizeButtonHint);
    if (s == u"performZoom:") {
      // A window whose minimum and maximum sizes are equal cannot zoom.
      return HasButtonHint(window_, Qt::WindowMaximizeButtonHint) &&
             window_->minimumSize() != window_->maximumSize();
    }
    return HasButtonHint(window_, Qt::WindowCloseButtonHint);
  }
  bool Perform(const QString& s, int) override {
    if (s == u"performClose:") {
      window_->close();
    } else if (s == u"performMiniaturize:") {
      window_->showMinimized();
    } else if (s == u"performZoom:") {
      // Zoom toggles between maximized and normal.
      if (window_->isMaximized())
        window_->showNormal();
      else
        window_->showMaximized();
    } else {
      return false;
    }
    return true;
  }

 private:
  QWidget* window_;
};

// Hidden windows and types other than plain windows and dialogs, such as tools and popups, are
// left out.
bool IsOrdinaryWindow(const QWidget* w) {
  if (!w->isWindow() || !w->isVisible()) return false;
  const Qt::WindowType type = w->windowType();
  return type == Qt::Window || type == Qt::Dialog;
}

// The application brings all its windows to the front.
class ApplicationResponder : public Responder {
 public:
  bool RespondsTo(const QString& s) const override { return s == u"arrangeInFront:"; }
  // Enabled while at least one visible ordinary window exists.
  bool Validate(const QString&, int) const override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (IsOrdinaryWindow(w)) return true;
    return false;
  }
  bool Perform(const QString&, int) override {
    QWidget* active = QApplication::activeWindow();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!IsOrdinaryWindow(w)) continue;
      // Minimized windows are restored first so that raising them has a visible effect.
      if (w->isMinimized()) w->showNormal();
      w->raise();
    }
    // The window that was in front stays in front.
    if (active) active->raise();
    return true;
  }
};

// Wraps an object's own Responder without owning it.
class ForwardingResponder : public Responder {
 public:
  // inner_ belongs to the wrapped object, which must outlive this wrapper.
  explicit ForwardingResponder(Responder* inner) : inner_(inner) {}
  bool RespondsTo(const QString& s) const override { return inner_->RespondsTo(s); }
  bool Validate(const QString& s, int tag) const override { return inner_->Validate(s, tag); }
  bool HasUndoManager() const override { return inner_->HasUndoManager(); }
  bool CanRedo() const override { return inner_->CanRedo(); }
  bool Perform(const QString& s, int tag) override { return inner_->Perform(s, tag); }

 private:
  Responder* inner_;
};

// Order matters: the specific widget adapters are tried before the top-level-window check, so a
// line edit that is itself a window gets edit commands rather than close or zoom.
std::unique_ptr<Responder> BuiltInResponder(QObject* object) {
  if (auto* edit = qobject_cast<QLineEdit*>(object))
    return std::make_unique<LineEditResponder>(edit);
  if (auto* edit = qobject_cast<QTextEdit*>(object))
    return std::make_unique<TextEditResponder<QTextEdit>>(edit);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(object))
    return std::make_unique<TextEditResponder<QPlainTextEdit>>(edit);
  if (auto* view = qobject_cast<QAbstractItemView*>(object))
    return std::make_unique<ItemViewResponder>(view);
  if (auto* widget = qobject_cast<QWidget*>(object); widget && widget->isWindow())
    return std::make_unique<WindowResponder>(widget);
  if (qobject_cast<QApplication*>(object)) return std::make_unique<ApplicationResponder>();
  return nullptr;
}

}  // namespace

std::unique_ptr<Responder> ResponderFor(QObject* object, const QString& selector) {
  if (!object) return nullptr;
  // An object's own interface wins only for selectors it answers; otherwise the built-in adapter
  // still gives it the standard behaviour.
  if (auto* own = dynamic_cast<Responder*>(object); own && own->RespondsTo(selector))
    return std::make_unique<ForwardingResponder>(own);
  auto builtIn = BuiltInResponder(object);
  if (builtIn && builtIn->RespondsTo(selector)) return builtIn;
  return nullptr;
}

std::vector<QObject*> FocusChain(QWidget* focus, QWidget* window) {
  std::vector<QObject*> chain;
  // With no focus widget the chain starts at the window itself.
  QWidget* w = focus ? focus : window;
  // A focus widget in another window does not belong to this chain.
  if (w && window && w->window() != window) w = window;
  // The walk stops at the first window, so a dialog's chain does not reach the window that owns
  // it.
  for (; w; w = w->isWindow() ? nullptr : w->parentWidget()) chain.push_back(w);
  // The application is appended even when both arguments are null, giving a one-element chain.
  if (auto* app = QCoreApplication::instance()) chain.push_back(app);
  return chain;
}

Target ResolveTarget(const std::vector<QObject*>& chain, const QString& selector) {
  for (QObject* object : chain) {
    // The first object that responds wins; later objects are never asked, even when this one then
    // fails validation.
    if (auto responder = ResponderFor(object, selector))
      return Target{object, std::move(responder)};
  }
  return {};
}

bool SendAction(const std::vector<QObject*>& chain, const QString& selector, int tag) {
  Target target = ResolveTarget(chain, selector);
  // A target that declines the command now does not get it.
  if (!target || !target.responder->Validate(selector, tag)) return false;
  return target.responder->Perform(selector, tag);
}

MenuCommandItem::MenuCommandItem(QObject* parent) : QAction(parent) {}

bool MenuCommandItem::ComputeEnabled(const std::vector<QObject*>& chain) {
  Target target = ResolveTarget(chain, ActionSelectorName());
  if (!target) return false;
  // The target's validation is passed through EnableMenu so subclasses such as Redo can replace
  // it.
  const bool valid = target.responder->Validate(ActionSelectorName(), CocoaTag());
  return EnableMenu(*target.responder, valid);
}

bool MenuCommandItem::Perform(const std::vector<QObject*>& chain) {
  // A choice made while the menus are closed runs the same enabling rules first; SendAction then
  // resolves the target and validates again.
  if (!ComputeEnabled(chain)) return false;
  return SendAction(chain, ActionSelectorName(), CocoaTag());
}

bool MenuCommandItemRedo::EnableMenu(Responder& target, bool enabled) {
  (void)enabled;
  // The validation result is ignored here; e.g. a QTextEdit with undo/redo turned off makes Redo
  // disabled even when Validate passes.
  return target.HasUndoManager() && target.CanRedo();
}

}  // namespace MenuCommands
