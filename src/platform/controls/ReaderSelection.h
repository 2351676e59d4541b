#pragma once

class QWidget;

namespace platform {

// Readers on Linux ask a list for its selected item through the accessibility bus's Selection
// interface, which Qt 6.4's bridge does not offer (the reader gets an error). This puts a thin
// layer in front of the bridge's objects on that bus: it answers Selection for the title lists
// (one selected item, the current record's) and names it among their interfaces, and hands
// every other call to the bridge unchanged. Called whenever a reader first asks for a title
// list, when the bridge is in place; does nothing where there is no such bus.
void offerListSelectionToReaders();

// Tells readers that a window now shown is visible as well as showing: Qt's bridge says only the
// latter, and a reader that learnt a window's states while it was hidden would otherwise take it
// for invisible for good (Orca's flat review then finds nothing in it).
void tellReadersWindowIsVisible(QWidget* window);

} // namespace platform
