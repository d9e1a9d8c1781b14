printf 'some media' > in.bin
NODE_PATH=build/bindings/node/npm/node_modules TESSEL_DUVU_LIBRARY=build/libtessel-duvu.so \
  node examples/node/quickstart.mjs
