cc -std=c11 -Iinclude -Ibuild/include examples/c/quickstart.c -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o hello-c
printf 'some media' > in.bin
./hello-c
