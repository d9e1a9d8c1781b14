mcs -r:build/bindings/dotnet/TesselDuvu.dll -out:convert-dotnet.exe examples/dotnet/ConvertExample.cs
export MONO_PATH=build/bindings/dotnet LD_LIBRARY_PATH=build
mono convert-dotnet.exe README.md README.dotnet.copy
mono convert-dotnet.exe README.md README.dotnet.copy || echo "exit status $?"
mono convert-dotnet.exe --force README.md README.dotnet.copy
