cc -std=c11 -Iinclude -Ibuild/include examples/c/quickstart.c -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o quickstart
printf 'some media' > in.bin
./quickstart
