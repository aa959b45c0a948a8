// On X11 the toolkit's own round trips to the server (as when it destroys a
// window, asks where the mouse is or whether a paint was shown) read the
// events that have arrived into the client library's queue, while its event
// loop sleeps on the connection: events that wait there are handled only
// when more input arrives. So what a closed window showed stayed on the
// screen, and a click or key could sit unhandled (the click that did not
// open a menu until the mouse moved), until other traffic came: a window
// manager's soon, without one the next mouse move.
#pragma once

// Hands the events waiting in that queue to the event loop now, and from the
// first call on at each frame the toolkit's windows keep (a timer of the
// toolkit that wakes the message thread anyway, so an idle program is woken
// no more often): when events wait, it sends the program an event of its own
// over the connection, which wakes the loop to handle everything queued.
// Called at start-up and after each window the dialog and task seams close;
// does nothing without an X11 display.
void handleQueuedDisplayEvents();
