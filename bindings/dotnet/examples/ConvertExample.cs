using System;
using System.Threading;
using Tessel.Duvu;

static class ConvertExample
{
    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: mono convert.exe SOURCE DESTINATION");
            return 2;
        }
        var arguments = new ConversionArguments { VideoWidth = 1920, VideoHeight = 1080 };
        var progress = new Progress<double>(percent => Console.WriteLine("{0:0}%", percent));
        using (var cancel = new CancellationTokenSource())
        {
            Console.CancelKeyPress += (sender, e) => { e.Cancel = true; cancel.Cancel(); };
            try
            {
                TesselDuvu.ConvertAsync(args[0], args[1], arguments, progress, cancel.Token).GetAwaiter().GetResult();
                Console.WriteLine("Converted {0} into {1}", args[0], args[1]);
                return 0;
            }
            catch (Exception e)  // TesselException, FileNotFoundException, OperationCanceledException, ...
            {
                Console.Error.WriteLine(e.Message);
                return 1;
            }
        }
    }
}
