# Loaded by Orca from the test's own settings folder (orca -u DIR): Orca writes its debug log
# through a block buffer, so what it has spoken reaches the file late or at exit. Reopening the
# log line-buffered lets the test read each utterance as soon as Orca has spoken it. Orca itself
# is not changed.
import orca.debug as _debug

try:
    if _debug.debugFile:
        _name = _debug.debugFile.name
        _debug.debugFile.flush()
        _debug.debugFile = open(_name, "a", buffering=1, encoding="utf-8")
except Exception:
    pass
