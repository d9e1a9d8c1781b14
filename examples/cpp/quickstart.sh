c++ -std=c++17 -Iinclude -Ibuild/include examples/cpp/quickstart.cpp -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o quickstart
printf 'some media' > in.bin
./quickstart
