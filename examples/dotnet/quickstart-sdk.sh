printf 'some media' > in.bin
dotnet new console -o quickstart --force
cp examples/dotnet/QuickStart.cs quickstart/Program.cs
dotnet add quickstart package tessel-duvu --source dist/nuget
dotnet add quickstart package tessel-duvu-standins --source dist/nuget
dotnet run --project quickstart
