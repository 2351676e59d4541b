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

# A run that measures speech time (CINODEX_ORCA_SPEECH_LOG set) starts Orca without its debug
# log, which asks the program for every object's details at every event and so slows Orca down
# several times over. Only what Orca says is written there, each utterance stamped as the debug
# log stamps it, from the log Orca keeps of its speech anyway.
import os as _os

_speech_log = _os.environ.get("CINODEX_ORCA_SPEECH_LOG")
if _speech_log:
    import datetime as _datetime
    import logging as _logging

    class _Stamped(_logging.Formatter):
        def format(self, record):
            return _datetime.datetime.now().strftime("%H:%M:%S.%f") + " - " + record.getMessage()

    _handler = _logging.StreamHandler(open(_speech_log, "a", buffering=1, encoding="utf-8"))
    _handler.setFormatter(_Stamped())
    _logging.getLogger("speech").addHandler(_handler)

