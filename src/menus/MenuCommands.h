// Menu items that forward a standard command, named by its action selector
// ("undo:", "performClose:", ...), along the focus chain: the focus widget,
// its parents, its window and the application. The first object in the chain
// that can perform the selector is the target; it answers both the enabling
// (when a menu opens) and the choice. This is the Qt counterpart of sending an
// action to the first responder.
#pragma once

#include <QAction>
#include <QString>
#include <memory>
#include <vector>

class QWidget;

namespace MenuCommands {

// What one object of the focus chain can do with selectors. Widgets and
// windows may implement it themselves (found by dynamic_cast); common Qt
// widgets, top-level windows and the application get built-in adapters.
class Responder {
 public:
  virtual ~Responder() = default;

  virtual bool RespondsTo(const QString& selector) const = 0;

  // The target's own validation (validateMenuItem:); true when it has none.
  virtual bool Validate(const QString& selector, int tag) const {
    (void)selector;
    (void)tag;
    return true;
  }

  // Whether the target keeps an undo history, and whether it can redo now.
  virtual bool HasUndoManager() const { return false; }
  virtual bool CanRedo() const { return false; }

  // Performs the selector; returns whether it was performed.
  virtual bool Perform(const QString& selector, int tag) = 0;
};

// The responder for one object: its own Responder interface when it answers
// the selector, otherwise a built-in adapter (text controls, item views,
// top-level windows, the application), or null.
std::unique_ptr<Responder> ResponderFor(QObject* object, const QString& selector);

// The focus chain starting at `focus` (or at `window` when nothing has the
// focus): each widget up to and including its window, then the application.
std::vector<QObject*> FocusChain(QWidget* focus, QWidget* window);

// The first object of the chain that responds to the selector.
struct Target {
  QObject* object = nullptr;
  std::unique_ptr<Responder> responder;
  explicit operator bool() const { return responder != nullptr; }
};
Target ResolveTarget(const std::vector<QObject*>& chain, const QString& selector);

// Forwards a plain selector (one that has no MenuCommandItem class, such as
// "cut:") along the chain; returns whether some object performed it.
bool SendAction(const std::vector<QObject*>& chain, const QString& selector, int tag = 0);

class MenuCommandItem : public QAction {
  Q_OBJECT
 public:
  explicit MenuCommandItem(QObject* parent = nullptr);

  // Selector and tag of this item; subclasses supply them.
  virtual QString ActionSelectorName() const { return {}; }
  virtual int CocoaTag() const { return 0; }

  // Runs first when the item is chosen; true stops the forwarding, and the
  // menu bar then tries the handlers bound to the item's name instead.
  virtual bool Action() { return false; }

  // Adjusts the enabled state that the target's validation gave.
  virtual bool EnableMenu(Responder& target, bool enabled) {
    (void)target;
    return enabled;
  }

  // The enabled state this item would get for the chain, without setting it.
  bool ComputeEnabled(const std::vector<QObject*>& chain);

  // Forwards the item's selector along the chain (Action is not consulted
  // here); returns whether some object performed it.
  bool Perform(const std::vector<QObject*>& chain);
};

class MenuCommandItemClose : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("performClose:"); }
};

class MenuCommandItemUndo : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("undo:"); }
};

class MenuCommandItemRedo : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("redo:"); }
  // Enabled only when the target keeps an undo history that can redo.
  bool EnableMenu(Responder& target, bool enabled) override;
};

class MenuCommandItemSelectAll : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("selectAll:"); }
};

class MenuCommandItemFindAbstract : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("performFindPanelAction:"); }
};

class MenuCommandItemFind : public MenuCommandItemFindAbstract {
  Q_OBJECT
 public:
  using MenuCommandItemFindAbstract::MenuCommandItemFindAbstract;
  // 1: show the find panel.
  int CocoaTag() const override { return 1; }
};

class MenuItemMinimize : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("performMiniaturize:"); }
};

class MenuItemZoom : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("performZoom:"); }
};

class MenuItemBringAllToFront : public MenuCommandItem {
  Q_OBJECT
 public:
  using MenuCommandItem::MenuCommandItem;
  QString ActionSelectorName() const override { return QStringLiteral("arrangeInFront:"); }
};

}  // namespace MenuCommands
