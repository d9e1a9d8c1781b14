c++ -std=c++17 -Wall -Wextra -Iinclude -Ibuild/include examples/cpp/convert.cpp -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o convert-cpp
./convert-cpp README.md README.cpp.copy README.cpp.twice
./convert-cpp missing.bin out.bin united-cpp.bin || echo "exit status $?"
