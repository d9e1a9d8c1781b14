using System;
using System.IO;
using System.Threading;
using Tessel.Duvu;

static class ConvertExample
{
    static int Main(string[] args)
    {
        bool force = args.Length == 3 && args[0] == "--force";
        if (args.Length != (force ? 3 : 2))
        {
            Console.Error.WriteLine("usage: mono convert.exe [--force] SOURCE DESTINATION");
            return 2;
        }
        string source = args[args.Length - 2], destination = args[args.Length - 1];
        var arguments = new ConversionArguments { VideoWidth = 1920, VideoHeight = 1080 };
        var progress = new Progress<double>(percent => Console.WriteLine("{0:0}%", percent));
        using (var cancel = new CancellationTokenSource())
        {
            Console.CancelKeyPress += (sender, e) => { e.Cancel = true; cancel.Cancel(); };
            try
            {
                TesselDuvu.ConvertAsync(source, destination, arguments, progress, cancel.Token, overwrite: force)
                    .GetAwaiter().GetResult();
                Console.WriteLine("Converted {0} into {1}", source, destination);
                return 0;
            }
            catch (IOException) when (!force && File.Exists(destination))
            {
                Console.Error.WriteLine("{0}: already exists (--force replaces it)", destination);
                return 1;
            }
            catch (Exception e)  // TesselException, FileNotFoundException, OperationCanceledException, ...
            {
                Console.Error.WriteLine(e.Message);
                return 1;
            }
        }
    }
}
