#pragma once

#include <functional>

// The program block: the start-up sequence and the message loop.
namespace Project1 {

// Shows the splash window for one tick of its timer, creates the windows in their fixed order,
// removes the splash window and shows the main window. `trace`, when given, is told each step
// as it happens (for tests).
void StartUp(const std::function<void(const char* step)>& trace = {});

// StartUp, then the message loop until the program ends. Returns the exit code.
int Run();

// Destroys the program's windows, the main window last, and clears their global instances.
// A record still being edited is dropped, not posted.
void DestroyWindows();

} // namespace Project1
