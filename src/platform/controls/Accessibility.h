#pragma once

namespace platform {

// Installs what the program's windows tell assistive technology beyond Qt's own interfaces,
// ahead of Qt's own (it runs by itself when the application object is made, and again whenever
// a grid is made, by then after Qt Widgets has installed its interfaces):
//
// - a grid (DBGrid) is a list of its records, see GridAccessible;
// - every top-level window made from a plain widget is a frame named by its caption or, where
//   it has none, by its accessible name; a window whose dynamic property "dialog" is true is a
//   dialog. (Qt would expose such a window as a nameless filler.)
// - a combo box with an accessible name keeps that name and has its current text as its value
//   (Qt names a combo box by its current text, whatever its accessible name).
void installAccessibility();

} // namespace platform
