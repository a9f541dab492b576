"""The measuring scripts of the launch tests that build on the others: the
sync script's timeline of a recording and the pause script's finding of a
stretch of sound in ffmpeg's decode, loaded from their files (whose names,
with hyphens, cannot be imported)."""
import importlib.util
import os

here = os.path.dirname(os.path.abspath(__file__))


def _load(name, file):
    found = importlib.util.spec_from_file_location(name, os.path.join(here, file))
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


sync = _load("measure_sync", "measure-sync.py")
pause = _load("measure_pause", "measure-pause.py")
