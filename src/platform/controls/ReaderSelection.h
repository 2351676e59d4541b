#pragma once

class QWidget;

namespace platform {

// Puts a thin layer in front of the bridge's objects on the accessibility bus (Linux), for the
// title lists and their items, and hands every other call to the bridge unchanged:
//
// - Readers ask a list for its selected item through the bus's Selection interface, which Qt
//   6.4's bridge does not offer (the reader gets an error). The layer answers Selection for the
//   title lists (one selected item, the current record's) and names it among their interfaces.
// - The bridge tells readers that every list item is transient, which makes the accessibility
//   library keep nothing of it: a reader then asks the program again for an item's role, name,
//   parent and states every time it needs one, some 500 calls between a key in the list and the
//   speech, half of the time that takes. A title list's items are no such objects: an item
//   lives while its row shows and says the same (GridAccessible::rowsMoved), and every change of
//   its description and its selected and focused states is sent as an event. The layer gives
//   their states without it.
//
// Called whenever a reader first asks for a title list, when the bridge is in place; does
// nothing where there is no such bus.
void offerListSelectionToReaders();

// Tells readers that a window now shown is visible as well as showing: Qt's bridge says only the
// latter, and a reader that learnt a window's states while it was hidden would otherwise take it
// for invisible for good (Orca's flat review then finds nothing in it).
void tellReadersWindowIsVisible(QWidget* window);

} // namespace platform
