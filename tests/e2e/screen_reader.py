#!/usr/bin/python3
"""What a screen reader gets from the running program, read from outside over AT-SPI.

Run with Debian's own Python (python3-pyatspi), inside the D-Bus session whose accessibility bus
the program talks to. One command a run; results go to standard output, one item a line, fields
separated by tabs:

    screen_reader.py listen LOG          records focus, selection and text events until killed
    screen_reader.py windows             role and name of each of the program's windows
    screen_reader.py watch-windows SECS  the same for every window shown meanwhile, as it comes
    screen_reader.py list WINDOW LIST    the list's item count, role and whether it manages its
                                         descendants, then its items on screen, each with its
                                         states (selected, focused, showing) and description
    screen_reader.py selected WINDOW LIST the list's selected items through its Selection interface
    screen_reader.py controls WINDOW     role, name and description of every control
    screen_reader.py focused             role and name of the object that has the focus
    screen_reader.py combo WINDOW NAME   the combo box's name and the text of its edit
    screen_reader.py box-texts           the texts of the program's message boxes and dialogs
"""

import sys
import time

import pyatspi

PROGRAM = "cinodex"
# Roles whose children are items: their items are read through the selection, never walked,
# so that a list of a million records costs a screenful of calls.
ITEM_CONTAINERS = {pyatspi.ROLE_LIST, pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE}


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def program():
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.name == PROGRAM:
            return app
    fail("the program is not on the accessibility bus")


def role_of(accessible):
    return accessible.getRoleName()


def states_of(accessible):
    return accessible.getState()


def walk(accessible):
    """Every descendant, not entering item containers."""
    for child in accessible:
        if child is None:
            continue
        yield child
        if child.getRole() not in ITEM_CONTAINERS:
            yield from walk(child)


def window(name):
    for top in program():
        if top is not None and top.name == name:
            return top
    fail(f'no window named "{name}"')


def find(parent, name, roles=None):
    for accessible in walk(parent):
        if accessible.name == name and (roles is None or accessible.getRole() in roles):
            return accessible
    fail(f'no control named "{name}" in "{parent.name}"')


def item_flags(item):
    states = states_of(item)
    return ",".join(flag for flag, state in (("selected", pyatspi.STATE_SELECTED),
                                             ("focused", pyatspi.STATE_FOCUSED),
                                             ("showing", pyatspi.STATE_SHOWING),
                                             ("transient", pyatspi.STATE_TRANSIENT))
                    if states.contains(state))


def item_line(item):
    return "\t".join([role_of(item), item.name, item_flags(item), item.description])


def show_list(window_name, list_name):
    """The count, then the items on screen in order: those around the selected item that show."""
    listing = find(window(window_name), list_name, ITEM_CONTAINERS)
    count = listing.childCount
    # A list that manages its descendants tells readers not to walk all of its items.
    manages = states_of(listing).contains(pyatspi.STATE_MANAGES_DESCENDANTS)
    print(f"count\t{count}\t{role_of(listing)}\t{'manages-descendants' if manages else ''}")
    if count == 0:
        return
    table = listing.queryTable()
    selected = list(table.getSelectedRows())
    start = selected[0] if selected else 0
    first = start
    while first > 0 and states_of(listing.getChildAtIndex(first - 1)).contains(pyatspi.STATE_SHOWING):
        first -= 1
    row = first
    while row < count:
        item = listing.getChildAtIndex(row)
        if row > start and not states_of(item).contains(pyatspi.STATE_SHOWING):
            break
        print(f"{row}\t{item_line(item)}")
        row += 1


def show_selected(window_name, list_name):
    """The list's selected items as its Selection interface reports them: what a reader that
    asks a list for its selection (rather than reading its table) gets."""
    listing = find(window(window_name), list_name, ITEM_CONTAINERS)
    selection = listing.querySelection()
    for index in range(selection.nSelectedChildren):
        item = selection.getSelectedChild(index)
        print(f"{role_of(item)}\t{item.name}")


def show_windows():
    for top in program():
        if top is not None:
            print(f"{role_of(top)}\t{top.name}")


def watch_windows(seconds):
    """Prints each window's role and name once, as windows come: for windows that live a moment
    only, such as the splash window."""
    deadline = time.monotonic() + float(seconds)
    seen = set()
    pyatspi.Registry.getDesktop(0)
    print("watching", flush=True)
    while time.monotonic() < deadline:
        desktop = pyatspi.Registry.getDesktop(0)
        try:
            apps = [app for app in desktop if app is not None and app.name == PROGRAM]
            tops = [(role_of(top), top.name) for app in apps for top in app if top is not None]
        except Exception:  # a window gone while it was read
            tops = []
        for top in tops:
            if top not in seen:
                seen.add(top)
                print("\t".join(top), flush=True)
        time.sleep(0.01)


def show_controls(window_name):
    for accessible in walk(window(window_name)):
        print(f"{role_of(accessible)}\t{accessible.name}\t{accessible.description}")


def show_box_texts():
    """What a message box says: the labels of every window that is not the program's frame."""
    for top in program():
        if top is None or top.getRole() == pyatspi.ROLE_FRAME:
            continue
        for accessible in walk(top):
            if accessible.getRole() == pyatspi.ROLE_LABEL and accessible.name:
                print(accessible.name.replace("\n", " "))


def show_focused():
    for top in program():
        for accessible in [top, *walk(top)]:
            if states_of(accessible).contains(pyatspi.STATE_FOCUSED):
                focused = accessible
                if accessible.getRole() in ITEM_CONTAINERS and accessible.childCount:
                    rows = list(accessible.queryTable().getSelectedRows())
                    if rows:
                        item = accessible.getChildAtIndex(rows[0])
                        if states_of(item).contains(pyatspi.STATE_FOCUSED):
                            focused = item
                print(f"{role_of(focused)}\t{focused.name}")
                return
    print("none\t")


def show_combo(window_name, name):
    box = find(window(window_name), name, {pyatspi.ROLE_COMBO_BOX})
    edits = [child for child in box if child is not None and child.getRole() == pyatspi.ROLE_TEXT]
    text = edits[0].queryText().getText(0, -1) if edits else ""
    print(f"{role_of(box)}\t{box.name}\t{text}")


def listen(log_path):
    """Writes one line per event: the event, the source's role, name and description."""
    log = open(log_path, "a", encoding="utf-8", buffering=1)

    def record(event):
        try:
            source = event.source
            fields = [event.type, str(event.detail1), role_of(source), source.name,
                      source.description]
            if event.type.startswith("object:text-changed"):
                fields.append(str(len(event.any_data or "")))  # how much text it carried
            elif fields[2] == "list item":
                # The item's states as this reader keeps them: the accessibility library keeps
                # what it learnt of an object that is not transient, told of changes by events.
                fields.append(item_flags(source))
            log.write("\t".join(fields) + "\n")
        except Exception as error:  # an object gone before it was read
            log.write(f"{event.type}\t{event.detail1}\t?\t{error}\t\n")

    # Readers follow name changes, and the accessibility library refreshes the names it keeps
    # only from those events; without them a notice's second announcement reads as its first.
    pyatspi.Registry.registerEventListener(
        record, "focus:", "object:property-change:accessible-name", "object:state-changed:focused", "object:state-changed:selected",
        "object:selection-changed", "object:active-descendant-changed",
        "object:state-changed:showing", "window:", "object:text-changed",
        "object:text-caret-moved")
    log.write("listening\n")
    pyatspi.Registry.start()


def main(argv):
    if len(argv) < 2:
        fail(__doc__)
    command, arguments = argv[1], argv[2:]
    commands = {
        "listen": listen,
        "windows": show_windows,
        "list": show_list,
        "selected": show_selected,
        "controls": show_controls,
        "watch-windows": watch_windows,
        "focused": show_focused,
        "combo": show_combo,
        "box-texts": show_box_texts,
    }
    if command not in commands:
        fail(__doc__)
    commands[command](*arguments)


if __name__ == "__main__":
    main(sys.argv)
