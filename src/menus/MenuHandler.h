// How menu items reach the code that handles them by name: the frontmost
// window (and then the application object) is asked whether it has a handler
// for an item such as "FileReload", whether the item is enabled, and runs it.
#pragma once

#include <QString>

class MenuHandler {
 public:
  virtual ~MenuHandler() = default;

  // True when this object has a handler bound to the item's name.
  virtual bool HasMenuHandler(const QString& itemName) const = 0;

  // Enabled state of an item this object handles, asked each time a menu
  // opens. Items that are auto-enabled are enabled whenever a handler exists;
  // this is consulted for the others (FileShowInFinder, FileReload).
  virtual bool MenuItemEnabled(const QString& itemName) const = 0;

  // Runs the handler; returns whether the command was handled.
  virtual bool HandleMenuItem(const QString& itemName) = 0;
};
