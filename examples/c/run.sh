cc -std=c11 -Wall -Wextra -Iinclude -Ibuild/include examples/c/convert.c -Lbuild -ltessel-duvu -Wl,-rpath,"$PWD/build" -o convert-c
./convert-c README.md "README copy ✓.md" VideoWidth=1920 VideoHeight=1080
./convert-c missing.bin out.bin || echo "exit status $?"
