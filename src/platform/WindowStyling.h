// Native window styling that only some platforms offer. Callers go through
// WindowPlacement; each function does what the platform allows and nothing that
// fights the window manager.
#pragma once

class QWidget;

namespace WindowStyling {

// Switches off automatic window tabbing (macOS); nothing elsewhere.
void DisableAutomaticTabbing();

// Hidden title, transparent title bar and unified toolbar where supported.
// Elsewhere the window manager keeps its title bar, and an empty toolbar is
// hidden so the content still starts at the top of the inner area.
void ApplyFullHeight(QWidget* window);

}  // namespace WindowStyling
