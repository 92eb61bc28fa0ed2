#pragma once

#include "transport.h"

// Probing and switching between script mode (the main script answers) and AT mode.
namespace zova {

// True when anything at all answers "vivo".
bool is_script_mode(Transport& transport, double timeout = 3.0);
// True when anything at all answers "AT#SELINT=2".
bool _enable_python(Transport& transport, double timeout = 3.0);
// Writes AT#EXECSCR and waits for "--->start".
bool _exec(Transport& transport, double timeout);
// Three stages: start; select interface, set main.py as start script and start again; run the
// main script directly. True when "--->start" arrived in one of the waits for it.
bool enter_script(Transport& transport, double timeout = 10.0);
// Writes "stop", true when "--->stop" arrived.
bool enter_at(Transport& transport, double timeout = 3.0);

} // namespace zova
