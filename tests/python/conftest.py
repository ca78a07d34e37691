"""The Python module's tests: pytest tests/python, run by ctest as
python/module with KALO_LIBRARY naming the built libkalo.so.0 and the
module's folder on PYTHONPATH.  Run by hand from the source tree, they take
build/lib/libkalo.so.0 and python/ there."""
import os
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
os.environ.setdefault("KALO_LIBRARY", os.path.join(ROOT, "build", "lib", "libkalo.so.0"))
sys.path.insert(0, os.path.join(ROOT, "python"))
sys.path.insert(0, os.path.join(ROOT, "examples", "python"))
sys.path.insert(0, os.path.join(ROOT, "tests", "support"))  # reports.py
