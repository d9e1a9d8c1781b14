printf 'some media' > in.bin
PYTHONPATH=python TESSEL_DUVU_LIBRARY=build/libtessel-duvu.so python3 examples/python/quickstart.py
