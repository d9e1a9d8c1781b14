printf 'some media' > in.bin
npm install --prefix . --no-save --no-package-lock --install-links --no-audit --no-fund ./bindings/node
TESSEL_DUVU_LIBRARY=build/libtessel-duvu.so node examples/node/quickstart.mjs
