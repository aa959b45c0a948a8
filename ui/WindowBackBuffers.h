// On X11 the toolkit lets go of a window's back buffer once the window has
// not painted for three seconds, and its next paint, finding no buffer,
// moves and sizes the window to where it already is. A window manager
// answers that with a configure event, which the toolkit takes for the user
// dragging the title bar and so closes any open menu or drop-down: the first
// click after a few idle seconds (after a box or a progress window closed, or
// on a control that does not repaint when the pointer comes over it) opened
// a menu that vanished at once.
#pragma once

// Keeps every shown window's back buffer: a timer on the message thread
// repaints one pixel of each shown window once a second. Installed once;
// later calls do nothing. Does nothing without an X11 display.
void keepWindowBackBuffers();
