using System;
using Tessel.Duvu;

await TesselDuvu.ConvertAsync(args[0], args[1], new ConversionArguments());
Console.WriteLine("converter: " + TesselDuvu.Converter.Tessel.Path + " " + TesselDuvu.Converter.IsStandin);
