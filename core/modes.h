#pragma once

#include "protocol.h"

// Probing and switching between script mode (the main script answers) and AT mode.
namespace zova {

// True when "vivo" gets any answer but bare line ends.
bool is_script_mode(Transport& transport, double timeout = 3.0);
// True when anything at all answers "AT#SELINT=2".
bool _enable_python(Transport& transport, double timeout = 3.0);
// Writes AT#EXECSCR and waits for "--->start".
bool _exec(Transport& transport, double timeout);
// Three stages: start; select interface, set main.py as start script and start again; run the
// main script directly. True when "--->start" arrived in one of the waits for it.
bool enter_script(Transport& transport, double timeout = 10.0);
// Writes a plain "AT", which changes nothing on the modem; true when anything but bare line ends
// answers.
bool answers_at(Transport& transport, double timeout = 3.0);
// Writes "stop", true when "--->stop" arrived.
bool enter_at(Transport& transport, double timeout = 3.0);

// What a command does before talking to the main script: probe, and start it when it does not
// answer. Both hold the exchange lock across probe and switch, so no other thread's exchange
// lands between them. dbg receives the steps (it may be empty).
bool ensure_script(Transport& transport, const LogFn& dbg = {});
// Before AT# commands: a running script takes them as they are; otherwise the modem must answer
// "AT" (any reply but bare line ends), or the script is stopped.
bool ensure_at(Transport& transport, const LogFn& dbg = {});

} // namespace zova
