// The .NET binding while tasks wait, against the raw library: CPU per second
// above the process's own idle, resident memory per open task, and how long
// after the library's worker saw a task's end the binding's WaitAsync
// completes. The method is waiting_python.py's: fresh processes (of the same
// runtime), one per side and round in rotating order (idle: the binding
// loaded and one conversion done; raw: N tasks started through a raw
// [DllImport] and left open; binding: N tasks started by StartConversion and
// awaited with WaitAsync), converters that never end (one byte of two, then a
// day's pause), CPU as the process's CPU time over the wall time with the
// ratio (binding - idle) / (raw - idle), memory as the growth of the
// resident set per task, 0.5 s after the starts and again after Steady
// seconds (the second is what the target speaks of). For the end latency, tasks of an empty input are
// started at random moments while N wait; a raw watcher thread queries each
// every 0.5 ms and notes when it first reads ended.
//
// Environment: LD_LIBRARY_PATH (the library), TESSEL_BENCH_BRIEF=1 (a few
// tasks and one short round, to show that the program runs),
// TESSEL_BENCH_ROUNDS (rounds, default 5).
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Globalization;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using System.Threading.Tasks;
using Tessel.Duvu;

internal static class WaitBench
{
    [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    private static extern int tessel_conv_raw([MarshalAs(UnmanagedType.LPWStr)] string sourcePath,
                                              [MarshalAs(UnmanagedType.LPWStr)] string destinationPath,
                                              byte[] argumentsJson, out ulong taskID);

    [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    private static extern int tessel_conv_getProgress_raw(ulong taskID, out double progress, out int errorCode);

    [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
    private static extern int tessel_conv_close_raw(ulong taskID);

    private static readonly bool Brief = Environment.GetEnvironmentVariable("TESSEL_BENCH_BRIEF") == "1";
    private static readonly int Rounds =
        Brief ? 1 : int.Parse(Environment.GetEnvironmentVariable("TESSEL_BENCH_ROUNDS") ?? "5", CultureInfo.InvariantCulture);
    private static readonly int[] Counts = Brief ? new[] { 20 } : new[] { 1000, 100 };
    private static readonly double Seconds = Brief ? 0.3 : 3.0;
    private static readonly int Ends = Brief ? 4 : 40;
    // When the resident set is taken a second time, from the starts on: after
    // the runtime has had time to trim the heap that the burst of starts grew.
    private static readonly double Steady = Brief ? 1.0 : 15.0;

    private static string Runtime
    {
        get { return Type.GetType("Mono.Runtime") != null ? "Mono" : "CoreCLR"; }
    }

    private static double Median(IEnumerable<double> values)
    {
        List<double> sorted = values.OrderBy(v => v).ToList();
        int middle = sorted.Count / 2;
        return sorted.Count % 2 == 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }

    private static long ResidentBytes()
    {
        string[] fields = File.ReadAllText("/proc/self/statm").Split(' ');
        return long.Parse(fields[1], CultureInfo.InvariantCulture) * Environment.SystemPageSize;
    }

    private static double CpuMilliseconds()
    {
        using (Process self = Process.GetCurrentProcess())
            return self.TotalProcessorTime.TotalMilliseconds;
    }

    private static void Collect()
    {
        GC.Collect();
        GC.WaitForPendingFinalizers();
        GC.Collect();
    }

    private static ulong RawConvert(string source, string destination, byte[] document)
    {
        ulong id;
        int result = tessel_conv_raw(source, destination, document, out id);
        if (result != 0)
            throw new InvalidOperationException("the raw start failed (" + result + ")");
        return id;
    }

    private static List<double> EndLatencies(string folder)
    {
        var pending = new HashSet<ulong>();
        var seen = new Dictionary<ulong, double>();
        var returned = new Dictionary<ulong, double>();
        var ended = new List<ConversionTask>();
        Stopwatch clock = Stopwatch.StartNew();
        bool stop = false;
        var watcher = new Thread(() =>
        {
            var spin = new Stopwatch();
            while (!Volatile.Read(ref stop))
            {
                lock (pending)
                {
                    foreach (ulong id in pending.ToList())
                    {
                        double percent;
                        int errorCode;
                        if (tessel_conv_getProgress_raw(id, out percent, out errorCode) == 0 && percent >= 100.0)
                        {
                            seen[id] = clock.Elapsed.TotalMilliseconds;
                            pending.Remove(id);
                        }
                    }
                }
                // Half a millisecond: Thread.Sleep(1) rounds up to more.
                spin.Restart();
                while (spin.Elapsed.TotalMilliseconds < 0.5)
                    Thread.Yield();
            }
        });
        watcher.Start();
        var random = new Random();
        try
        {
            var waits = Enumerable.Range(0, Ends).Select(async index =>
            {
                int pause;
                lock (random)
                    pause = random.Next(300);
                await Task.Delay(pause).ConfigureAwait(false);
                string source = Path.Combine(folder, "empty" + index + ".bin");
                File.WriteAllBytes(source, new byte[0]);
                ConversionTask task = TesselDuvu.StartConversion(source, Path.Combine(folder, "ended" + index + ".bin"));
                lock (pending)
                {
                    ended.Add(task);
                    pending.Add(task.Id);
                }
                await task.WaitAsync().ConfigureAwait(false);
                lock (pending)
                    returned[task.Id] = clock.Elapsed.TotalMilliseconds;
            }).ToArray();
            Task.WaitAll(waits);
            while (true)
            {
                lock (pending)
                    if (pending.Count == 0)
                        break;
                Thread.Sleep(10);
            }
        }
        finally
        {
            Volatile.Write(ref stop, true);
            watcher.Join();
            // Closed once the watcher has seen every end: a closed task reads as unknown.
            foreach (ConversionTask task in ended)
                task.Dispose();
        }
        return returned.Select(pair => pair.Value - seen[pair.Key]).ToList();
    }

    private static void Child(string side, int count, double seconds)
    {
        byte[] document = Encoding.UTF8.GetBytes(new ConversionArguments().ToJson() + "\0");
        string folder = Path.Combine(Path.GetTempPath(), "tessel-duvu-bench-" + Guid.NewGuid().ToString("N"));
        Directory.CreateDirectory(folder);
        var figures = new StringBuilder();
        try
        {
            string source = Path.Combine(folder, "in.bin");
            File.WriteAllBytes(source, new byte[] { 1, 2 });
            string empty = Path.Combine(folder, "empty.bin");
            File.WriteAllBytes(empty, new byte[0]);
            // The first start's costs (the factory, the code paths) before the count.
            using (ConversionTask warm = TesselDuvu.StartConversion(empty, Path.Combine(folder, "warm.bin")))
                warm.WaitAsync().Wait();
            tessel_conv_close_raw(RawConvert(empty, Path.Combine(folder, "warm-raw.bin"), document));
            Collect();
            long before = ResidentBytes();
            var ids = new List<ulong>();
            var tasks = new List<ConversionTask>();
            var waits = new List<Task>();
            using (var cancel = new CancellationTokenSource())
            {
                if (side == "raw")
                {
                    for (int i = 0; i < count; ++i)
                        ids.Add(RawConvert(source, Path.Combine(folder, "out" + i + ".bin"), document));
                }
                else if (side == "binding")
                {
                    for (int i = 0; i < count; ++i)
                        tasks.Add(TesselDuvu.StartConversion(source, Path.Combine(folder, "out" + i + ".bin")));
                    waits.AddRange(tasks.Select(task => task.WaitAsync(null, cancel.Token)));
                }
                Stopwatch started = Stopwatch.StartNew();
                Thread.Sleep(500);
                Collect();
                figures.AppendFormat(CultureInfo.InvariantCulture, "bytes_per_task {0}\n",
                                     (double)(ResidentBytes() - before) / count);
                double cpu = CpuMilliseconds();
                Stopwatch wall = Stopwatch.StartNew();
                Thread.Sleep(TimeSpan.FromSeconds(seconds));
                figures.AppendFormat(CultureInfo.InvariantCulture, "cpu_ms_per_s {0}\n",
                                     (CpuMilliseconds() - cpu) / wall.Elapsed.TotalSeconds);
                double left = Steady - started.Elapsed.TotalSeconds;
                if (left > 0)
                    Thread.Sleep(TimeSpan.FromSeconds(left));
                Collect();
                figures.AppendFormat(CultureInfo.InvariantCulture, "steady_bytes_per_task {0}\n",
                                     (double)(ResidentBytes() - before) / count);
                if (side == "binding")
                    figures.AppendFormat(CultureInfo.InvariantCulture, "latencies_ms {0}\n",
                                         string.Join(" ", EndLatencies(folder).Select(
                                             v => v.ToString("R", CultureInfo.InvariantCulture))));
                foreach (ulong id in ids)
                    tessel_conv_close_raw(id);
                cancel.Cancel();
                foreach (Task wait in waits)
                {
                    try
                    {
                        wait.Wait();
                    }
                    catch (AggregateException)
                    {
                        // Cancelled, as asked.
                    }
                }
                foreach (ConversionTask task in tasks)
                    task.Dispose();
            }
        }
        finally
        {
            Directory.Delete(folder, true);
        }
        Console.Write(figures.ToString());
    }

    private static Dictionary<string, string> RunChild(string side, int count)
    {
        string runtime;
        using (Process self = Process.GetCurrentProcess())
            runtime = self.MainModule.FileName;
        string program = typeof(WaitBench).Assembly.Location;
        var start = new ProcessStartInfo(runtime)
        {
            Arguments = "\"" + program + "\" child " + side + " " + count + " " +
                        Seconds.ToString(CultureInfo.InvariantCulture),
            UseShellExecute = false,
            RedirectStandardOutput = true,
        };
        // Never ends: one byte of two, then a pause of a day (cut short by the close).
        start.EnvironmentVariables["TESSEL_STANDIN_CHUNK_BYTES"] = "1";
        start.EnvironmentVariables["TESSEL_STANDIN_DELAY_MS"] = "86400000";
        using (Process child = Process.Start(start))
        {
            // A process that takes longer is stuck: the run fails rather than waits.
            Task<string> output = child.StandardOutput.ReadToEndAsync();
            if (!child.WaitForExit(180 * 1000))
            {
                child.Kill();
                throw new TimeoutException("the " + side + " process took more than 180 s");
            }
            if (child.ExitCode != 0)
                throw new InvalidOperationException("the " + side + " process failed with " + child.ExitCode);
            return output.Result.Split('\n').Where(line => line.Length > 0)
                .ToDictionary(line => line.Split(' ')[0], line => line.Substring(line.IndexOf(' ') + 1));
        }
    }

    private static double Figure(Dictionary<string, string> figures, string name)
    {
        return double.Parse(figures[name], CultureInfo.InvariantCulture);
    }

    private static string Spread(List<double> values)
    {
        return string.Format(CultureInfo.InvariantCulture, "{0:F2}x (rounds {1:F2}-{2:F2}x)", Median(values), values.Min(),
                             values.Max());
    }

    private static int Main(string[] args)
    {
        if (args.Length == 4 && args[0] == "child")
        {
            Child(args[1], int.Parse(args[2], CultureInfo.InvariantCulture), double.Parse(args[3], CultureInfo.InvariantCulture));
            return 0;
        }
        string[] sides = { "idle", "raw", "binding" };
        foreach (int count in Counts)
        {
            var cpuRatios = new List<double>();
            var memoryRatios = new List<double>();
            var latencies = new List<double>();
            var above = new List<double>();
            var own = new List<double>();
            var bindingBytes = new List<double>();
            var rawBytes = new List<double>();
            var steadyRatios = new List<double>();
            var bindingSteady = new List<double>();
            var rawSteady = new List<double>();
            for (int round = 0; round < Rounds; ++round)
            {
                var figures = new Dictionary<string, Dictionary<string, string>>();
                foreach (string side in sides.Skip(round % 3).Concat(sides.Take(round % 3)))
                    figures[side] = RunChild(side, count);
                double idle = Figure(figures["idle"], "cpu_ms_per_s");
                above.Add(Figure(figures["binding"], "cpu_ms_per_s") - idle);
                own.Add(Figure(figures["raw"], "cpu_ms_per_s") - idle);
                cpuRatios.Add(above.Last() / own.Last());
                bindingBytes.Add(Figure(figures["binding"], "bytes_per_task"));
                rawBytes.Add(Figure(figures["raw"], "bytes_per_task"));
                memoryRatios.Add(bindingBytes.Last() / rawBytes.Last());
                bindingSteady.Add(Figure(figures["binding"], "steady_bytes_per_task"));
                rawSteady.Add(Figure(figures["raw"], "steady_bytes_per_task"));
                steadyRatios.Add(bindingSteady.Last() / rawSteady.Last());
                latencies.AddRange(figures["binding"]["latencies_ms"].Split(' ')
                                       .Select(v => double.Parse(v, CultureInfo.InvariantCulture)));
            }
            Console.WriteLine(string.Format(CultureInfo.InvariantCulture,
                ".NET ({0}) waiting, {1} tasks: CPU above idle {2:F1} ms/s, the library's own {3:F1} ms/s, ratio {4}; target <= 1.5x",
                Runtime, count, Median(above), Median(own), Spread(cpuRatios)));
            Console.WriteLine(string.Format(CultureInfo.InvariantCulture,
                ".NET ({0}) memory per open task, {1} tasks, {2:F0} s after the starts: {3:F1} KiB, the library's own " +
                "{4:F1} KiB, ratio {5}; target <= 1.25x (0.5 s after: {6:F1} KiB against {7:F1} KiB, {8})",
                Runtime, count, Steady, Median(bindingSteady) / 1024, Median(rawSteady) / 1024, Spread(steadyRatios),
                Median(bindingBytes) / 1024, Median(rawBytes) / 1024, Spread(memoryRatios)));
            latencies.Sort();
            double p99 = latencies[Math.Min(latencies.Count - 1, (int)(latencies.Count * 0.99))];
            Console.WriteLine(string.Format(CultureInfo.InvariantCulture,
                ".NET ({0}) end seen after the library's worker, {1} tasks waiting: median {2:F1} ms, p99 {3:F1} ms, " +
                "max {4:F1} ms ({5} ends, {6} rounds); target p99 <= 25 ms",
                Runtime, count, Median(latencies), p99, latencies.Last(), latencies.Count, Rounds));
        }
        return 0;
    }
}
