export PYTHONPATH=python TESSEL_DUVU_LIBRARY=build/libtessel-duvu.so
python3 examples/python/convert.py README.md README.py.copy --force VideoWidth=1920
python3 examples/python/convert.py missing.bin out.bin || echo "exit status $?"
python3 examples/python/convert.py README.md README.py.copy || echo "exit status $?"
