// Closing a window makes the display server send the windows beneath it
// their expose events at once. On X11 the toolkit's own round trips to the
// server (as when it destroys a window, or asks where the mouse is) read such
// events into the client library's queue while its event loop sleeps on the
// connection, so they stay there, and what a closed window showed stays on
// the screen, until other input arrives: a window manager's traffic soon
// brings some; without one, the next mouse move.
#pragma once

// Hands the events waiting in that queue to the event loop now, and keeps
// doing so from a timer on the message thread for a second after this call,
// and, from the first call on, after each click and focus change (menus the
// toolkit closes by itself): it sends the program an event of its own over
// the connection, which wakes the loop to handle everything queued. Called
// after each window the dialog and task seams close; does nothing without an
// X11 display.
void handleQueuedDisplayEvents();
