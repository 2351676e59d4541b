#pragma once

namespace platform {

// Readers on Linux ask a list for its selected item through the accessibility bus's Selection
// interface, which Qt 6.4's bridge does not offer (the reader gets an error). This puts a thin
// layer in front of the bridge's objects on that bus: it answers Selection for the title lists
// (one selected item, the current record's) and names it among their interfaces, and hands
// every other call to the bridge unchanged. Called whenever a reader first asks for a title
// list, when the bridge is in place; does nothing where there is no such bus.
void offerListSelectionToReaders();

} // namespace platform
