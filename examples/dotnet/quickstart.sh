printf 'some media' > in.bin
mcs -r:build/bindings/dotnet/TesselDuvu.dll -out:hello-mono.exe examples/dotnet/QuickStart.cs
MONO_PATH=build/bindings/dotnet LD_LIBRARY_PATH=build mono hello-mono.exe
