#pragma once

// A browser does not browse as root: the engine's processes would inherit
// the administrator's powers, and the web process runs the pages' scripts.
// Started by root, this throws with what the user is told.
void refuse_root();

// An ordinary user can still hold capabilities (ambient ones, or from file
// capabilities); the browser needs none, and gives them all up before the
// engine starts, so that no engine process inherits one.
void give_up_capabilities();
