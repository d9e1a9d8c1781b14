// The .NET binding's progress query (ConversionTask.Progress and ErrorCode
// read through one query each) against a raw [DllImport] of the same
// function of the same loaded library, on one open task; also the bytes
// each allocates per call.
//
// Rounds alternate between the two; each figure is the median over the
// rounds, the ratio the median of the rounds' ratios. The raw call is what
// a P/Invoke caller writes at the least: the function declared once, out
// parameters on the stack.
//
// Environment: LD_LIBRARY_PATH (the library), TESSEL_BENCH_BRIEF=1 (a few
// calls only, to show that the program runs).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using Tessel.Duvu;

internal static class QueryBench
{
    [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    private static extern int tessel_conv_getProgress_raw(ulong taskID, out double progress, out int errorCode);

    private static readonly bool Brief = Environment.GetEnvironmentVariable("TESSEL_BENCH_BRIEF") == "1";
    private static readonly int Calls = Brief ? 1000 : 2000000;
    private static readonly int Rounds = Brief ? 1 : 9;

    private static double sink;

    private static double Median(List<double> values)
    {
        List<double> sorted = values.OrderBy(v => v).ToList();
        int middle = sorted.Count / 2;
        return sorted.Count % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }

    private static void ThroughBinding(ConversionTask task, int calls)
    {
        for (int i = 0; i < calls; ++i)
            sink += task.Progress;
    }

    private static void ThroughDllImport(ulong id, int calls)
    {
        for (int i = 0; i < calls; ++i)
        {
            double percent;
            int errorCode;
            tessel_conv_getProgress_raw(id, out percent, out errorCode);
            sink += percent + errorCode;
        }
    }

    private static double Timed(Action<int> run)
    {
        Stopwatch watch = Stopwatch.StartNew();
        run(Calls);
        return watch.Elapsed.TotalMilliseconds * 1e6 / Calls;
    }

    private static int Main()
    {
        string folder = Path.Combine(Path.GetTempPath(), "tessel-duvu-bench-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        try
        {
            string source = Path.Combine(folder, "in.bin");
            File.WriteAllBytes(source, new byte[] { 1 });
            using (ConversionTask task = TesselDuvu.StartConversion(source, Path.Combine(folder, "out.bin")))
            {
                task.WaitAsync().Wait();
                ulong id = task.Id;
                double percent;
                int errorCode;
                if (task.Progress != 100.0 || tessel_conv_getProgress_raw(id, out percent, out errorCode) != 0)
                    throw new InvalidOperationException("the task does not read as ended");
                Action<int> binding = calls => ThroughBinding(task, calls);
                Action<int> raw = calls => ThroughDllImport(id, calls);
                binding(Calls);  // compiled and warm
                raw(Calls);
                long before = GC.GetAllocatedBytesForCurrentThread();
                binding(Calls);
                double allocated = (double)(GC.GetAllocatedBytesForCurrentThread() - before) / Calls;
                var bindingTimes = new List<double>();
                var rawTimes = new List<double>();
                for (int round = 0; round < Rounds; ++round)
                {
                    bindingTimes.Add(Timed(binding));
                    rawTimes.Add(Timed(raw));
                }
                List<double> ratios = bindingTimes.Zip(rawTimes, (b, r) => b / r).ToList();
                Console.WriteLine(
                    ".NET query ({0}): binding {1:F1} ns, raw [DllImport] {2:F1} ns, ratio {3:F2}x (rounds {4:F2}-{5:F2}x, " +
                    "{6} rounds of {7} calls; target <= 1.3x); {8:F1} bytes allocated per binding call",
                    Type.GetType("Mono.Runtime") != null ? "Mono" : "CoreCLR", Median(bindingTimes), Median(rawTimes),
                    Median(ratios), ratios.Min(), ratios.Max(), Rounds, Calls, allocated);
            }
            return sink < 0 ? 1 : 0;
        }
        finally
        {
            Directory.Delete(folder, true);
        }
    }
}
