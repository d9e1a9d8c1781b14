npm install --prefix . --no-save --no-package-lock --install-links --no-audit --no-fund ./bindings/node
export TESSEL_DUVU_LIBRARY=build/libtessel-duvu.so
node examples/node/convert.mjs README.md README.node.copy --force
node examples/node/convert.mjs missing.bin out.bin || echo "exit status $?"
TESSEL_STANDIN_FULL_AFTER_BYTES=100 node examples/node/convert.mjs README.md README.node.copy --force || echo "exit status $?"
