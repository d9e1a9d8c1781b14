c++ -std=c++17 -Wall -Wextra -Iinclude -Ibuild/include examples/cpp/convert.cpp -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o convert
./convert README.md README.copy README.twice
./convert missing.bin out.bin united.bin || echo "exit status $?"
