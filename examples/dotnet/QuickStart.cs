using System;
using Tessel.Duvu;

static class QuickStart
{
    static void Main()
    {
        var progress = new Progress<double>(percent => Console.WriteLine("{0:0}%", percent));
        TesselDuvu.ConvertAsync("in.bin", "out.bin", new ConversionArguments { VideoWidth = 1920 }, progress,
                                overwrite: true).GetAwaiter().GetResult();
        Console.WriteLine("converted in.bin into out.bin");
    }
}
