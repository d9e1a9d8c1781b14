c++ -std=c++17 -Iinclude -Ibuild/include examples/cpp/quickstart.cpp -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o hello-cpp
printf 'some media' > in.bin
./hello-cpp
