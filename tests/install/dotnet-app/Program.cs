using System;
using Tessel.Duvu;

if (args.Length == 1)  // App converter: reads TesselDuvu.Converter only
{
    try
    {
        Console.WriteLine("converter: " + TesselDuvu.Converter.Tessel.Path + " " + TesselDuvu.Converter.IsStandin);
        return 0;
    }
    catch (DllNotFoundException e)
    {
        Console.WriteLine(e.Message);
        return 3;
    }
}
await TesselDuvu.ConvertAsync(args[0], args[1], new ConversionArguments());
Console.WriteLine("converter: " + TesselDuvu.Converter.Tessel.Path + " " + TesselDuvu.Converter.IsStandin);
return 0;
