mcs -r:build/bindings/dotnet/TesselDuvu.dll -out:convert.exe examples/dotnet/ConvertExample.cs
export MONO_PATH=build/bindings/dotnet LD_LIBRARY_PATH=build
mono convert.exe README.md README.copy
mono convert.exe README.md README.copy || echo "exit status $?"
mono convert.exe --force README.md README.copy
