printf 'some media' > in.bin
dotnet new console -o hello-dotnet --force
cp examples/dotnet/QuickStart.cs hello-dotnet/Program.cs
dotnet add hello-dotnet package tessel-duvu --source dist/nuget
dotnet add hello-dotnet package tessel-duvu-standins --source dist/nuget
dotnet run --project hello-dotnet
