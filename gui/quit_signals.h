#pragma once

class QWidget;

namespace zova {

// SIGTERM and SIGINT close window as "Esci" does: running tasks finish first, then the event
// loop ends and main returns normally. Call first thing in main (a signal that comes before the
// window exists is kept), then connect_quit_signals once the window is built.
void catch_quit_signals();
void connect_quit_signals(QWidget* window);

} // namespace zova
