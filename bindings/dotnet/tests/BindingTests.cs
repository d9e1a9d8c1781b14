using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;

namespace Tessel.Duvu.Tests
{
    /// <summary>
    /// The binding end to end, through the built library and the stand-in
    /// converter, which the test's environment slows to a few MiB a second.
    /// </summary>
    internal static class BindingTests
    {
        private const string MissingLibraryMode = "--without-library";
        private const string CallMode = "--call";

        // The stand-in converter's code for a failed write.
        private const int StandinWriteFailed = 5;

        // The stand-in converter's code for a bad argument.
        private const int StandinBadArgument = 8;

        // Makes the stand-in converter's writes fail as on a full device
        // while the returned scope lives.
        private sealed class FullDevice : IDisposable
        {
            private const string Setting = "TESSEL_STANDIN_FULL_AFTER_BYTES";

            // The process's own environment, which the stand-in reads: .NET (unlike
            // Mono) keeps Environment's variables apart from it.
            [System.Runtime.InteropServices.DllImport("libc.so.6")]
            private static extern int setenv(string name, string value, int overwrite);

            [System.Runtime.InteropServices.DllImport("libc.so.6")]
            private static extern int unsetenv(string name);

            internal FullDevice() { Set("0"); }

            public void Dispose() { Set(null); }

            // On Windows the runtime sets the process's own environment block,
            // which the stand-in reads there.
            private static void Set(string value)
            {
                if (WindowsCalls.IsWindows)
                    Environment.SetEnvironmentVariable(Setting, value);
                else if (value == null)
                    unsetenv(Setting);
                else
                    setenv(Setting, value, 1);
            }
        }

        private static int Main(string[] args)
        {
            if (args.Length == 1 && args[0] == MissingLibraryMode)
                return CallWithoutLibrary();
            if (args.Length == 1 && args[0] == CallMode)
            {
                TesselDuvu.SaveFrame(0, 0, 0.0);
                return 0;
            }

            var runner = new TestRunner();
            foreach (var test in Cases().Concat(PollerTests.Cases()))
                runner.Add(test.Key, test.Value);
            return runner.RunAll() == 0 ? 0 : 1;
        }

        /// <summary>Every test case, by name: run by TestRunner under Mono, by xunit under the SDK.</summary>
        internal static IEnumerable<KeyValuePair<string, Action>> Cases()
        {
            return new[]
            {
                new KeyValuePair<string, Action>("converts files with non-BMP names and reports progress", ConvertsWithProgress),
                new KeyValuePair<string, Action>("cancelling mid-way closes the task and leaves no output", CancellingMidway),
                new KeyValuePair<string, Action>("a cancelled token starts nothing", CancelledTokenStartsNothing),
                new KeyValuePair<string, Action>("a failed conversion throws its error code with the paths", FailedConversion),
                new KeyValuePair<string, Action>("a started task answers queries until disposed", TaskLifetime),
                new KeyValuePair<string, Action>("the finaliser closes a task never disposed", FinaliserClosesTask),
                new KeyValuePair<string, Action>("the argument document holds all sixteen members", ArgumentDocument),
                new KeyValuePair<string, Action>("bad members are refused by name", BadMembers),
                new KeyValuePair<string, Action>("a person's mistakes name the file and the reason", Mistakes),
                new KeyValuePair<string, Action>("an existing output is refused unless overwrite is true", ExistingOutput),
                new KeyValuePair<string, Action>("an output that is an input through a hard or symbolic link is refused", LinkedOutput),
                new KeyValuePair<string, Action>("a FIFO never blocks a check; the converter's refusal of one leaves it as it was", Fifos),
                new KeyValuePair<string, Action>("of two jobs into one new output, back to back, the second is refused", RacingJobs),
                new KeyValuePair<string, Action>("a link at a new output's name is refused, never followed", LinkAtOutput),
                new KeyValuePair<string, Action>("a task disposed by another thread while queried is disposed, not unknown", DisposedWhileQueried),
                new KeyValuePair<string, Action>("a cancel that comes after the end keeps the whole result", CancelAfterTheEnd),
                new KeyValuePair<string, Action>("of many threads closing one task at once, one closes it in the library", ConcurrentCloses),
                new KeyValuePair<string, Action>("a second close between a close's look and its claim leaves one close in the library", CloseBetweenLookAndClaim),
                new KeyValuePair<string, Action>("a path with an unpaired surrogate is checked as the file the library opens", UnpairedSurrogates),
                new KeyValuePair<string, Action>("a path whose file cannot be checked is refused", UncheckablePaths),
                new KeyValuePair<string, Action>("uniting gives the first input, then the second", Uniting),
                new KeyValuePair<string, Action>("a failed uniting throws its result code", FailedUniting),
                new KeyValuePair<string, Action>("the pass-through calls throw the converter's code", PassThroughs),
                new KeyValuePair<string, Action>("task ids above 2^32 go to the library whole, by value", WideTaskIds),
                new KeyValuePair<string, Action>("a library that cannot be loaded is one clear line", MissingLibrary),
                new KeyValuePair<string, Action>("the converter and logging service are named, stand-ins as such", ConverterNamed),
                new KeyValuePair<string, Action>("the runtime name alone, libtessel-duvu.so.0, serves", RuntimeNameServes),
            }.Concat(FilePolicyTests.Cases());
        }

        /// <summary>Records each reported value; optionally acts on it at once, on the reporting thread.</summary>
        private sealed class Recorder : IProgress<double>
        {
            private readonly Action<double> onReport;

            internal Recorder(Action<double> onReport = null)
            {
                this.onReport = onReport;
            }

            internal List<double> Values { get; } = new List<double>();

            public void Report(double value)
            {
                Values.Add(value);
                if (onReport != null)
                    onReport(value);
            }
        }

        private static void ConvertsWithProgress()
        {
            using (var scratch = new Scratch())
            {
                foreach (string name in new[] { "plain.bin", "vid\u00e9o-\U0001F600.bin", "\u65e5\u672c\u8a9e \U0001D11E.bin" })
                {
                    string source = scratch.Write("in-" + name, 256 * 1024, 9);
                    string destination = scratch.PathOf("out-" + name);
                    var progress = new Recorder();
                    TesselDuvu.ConvertAsync(source, destination, new ConversionArguments { ConvPriority = 2 }, progress)
                        .GetAwaiter().GetResult();
                    Check.Bytes(File.ReadAllBytes(source), File.ReadAllBytes(destination), name);
                    List<double> seen = progress.Values;
                    Check.Equal(100.0, seen.Last(), name + ": last progress");
                    Check.That(seen.Zip(seen.Skip(1), (a, b) => a < b).All(rising => rising) && seen[0] >= 0,
                               name + ": rising progress from 0 to 100, got " + string.Join(" ", seen));
                }
            }
        }

        private static void CancellingMidway()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("big.bin", 16 * 1024 * 1024, 3);
                string destination = scratch.PathOf("out \U0001F600.bin");
                ulong previousId = FinishedTaskId(scratch);
                using (var cancel = new CancellationTokenSource())
                {
                    // Cancels on the first report of a conversion under way.
                    var progress = new Recorder(percent =>
                    {
                        if (percent > 0 && percent < 100)
                            cancel.Cancel();
                    });
                    var caught = Check.Throws<OperationCanceledException>(
                        () => TesselDuvu.ConvertAsync(source, destination, null, progress, cancel.Token)
                                  .GetAwaiter().GetResult(),
                        "cancelled conversion");
                    Check.That(caught.Message.EndsWith("was cancelled; no output was left behind"),
                               "the message to say no output was left: " + caught.Message);
                }
                Check.Equal(previousId + 2, FinishedTaskId(scratch), "the task id after the cancelled one");
                Check.That(!NativeProbe.IsRegistered(previousId + 1), "the cancelled task to be closed");
                Check.That(!File.Exists(destination), "no partial output");
            }
        }

        private static void CancelledTokenStartsNothing()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 1024, 1);
                string destination = scratch.PathOf("out.bin");
                ulong previousId = FinishedTaskId(scratch);
                Check.Throws<OperationCanceledException>(
                    () => TesselDuvu.ConvertAsync(source, destination, null, null, new CancellationToken(true))
                              .GetAwaiter().GetResult(),
                    "conversion with a cancelled token");
                Check.That(!File.Exists(destination), "no output");
                Check.Equal(previousId + 1, FinishedTaskId(scratch), "the next task id");
            }
        }

        private static void FailedConversion()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 64 * 1024, 2);
                string destination = scratch.PathOf("full.bin");
                var progress = new Recorder();
                TesselException caught;
                using (new FullDevice())
                    caught = Check.Throws<TesselException>(
                        () => TesselDuvu.ConvertAsync(source, destination, null, progress)
                                  .GetAwaiter().GetResult(),
                        "conversion into a full device");
                Check.Equal(StandinWriteFailed, caught.Code, "error code");
                Check.Equal("tessel_conv_getProgress_raw", caught.EntryPoint, "entry point");
                Check.That(caught.Paths.SequenceEqual(new[] { source, destination }), "the two paths");
                Check.That(caught.Message.Contains(source) && caught.Message.Contains("error code 5"),
                           "the message to name the source and the code: " + caught.Message);
                Check.That(!progress.Values.Contains(100.0), "no 100% reported for a failure");
                Check.That(caught.Message.EndsWith("; no output was left behind") && !File.Exists(destination),
                           "the empty output created for the job removed: " + caught.Message);
            }
        }

        private static void TaskLifetime()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 32 * 1024, 4);
                string destination = scratch.PathOf("out.bin");
                ConversionTask task = TesselDuvu.StartConversion(source, destination);
                using (task)
                {
                    Check.That(task.Id > 0 && !task.IsClosed, "an open task with an id");
                    task.WaitAsync().GetAwaiter().GetResult();
                    Check.Equal(100.0, task.Progress, "progress after the end");
                    Check.Equal(0, task.ErrorCode, "error code after the end");
                    // A query allocates nothing (it runs once per poll).
                    double sum = GC.GetAllocatedBytesForCurrentThread();
                    long before = GC.GetAllocatedBytesForCurrentThread();
                    for (int i = 0; i < 100; ++i)
                        sum += task.Progress + task.ErrorCode;
                    Check.Equal(0L, GC.GetAllocatedBytesForCurrentThread() - before, "bytes allocated by 100 queries");
                    Check.That(sum > 0, "the queries' sum");
                }
                Check.That(task.IsClosed && !NativeProbe.IsRegistered(task.Id), "the task closed in the library");
                Check.Throws<ObjectDisposedException>(() => task.Progress.ToString(), "progress after close");
                task.Dispose();
                Check.Bytes(File.ReadAllBytes(source), File.ReadAllBytes(destination), "output");
            }
        }

        private static void FinaliserClosesTask()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 1024, 5);
                ulong id = 0;
                // Started on a thread that ends, so that no stack keeps the task alive.
                var starter = new Thread(() => id = TesselDuvu.StartConversion(source, scratch.PathOf("out.bin")).Id);
                starter.Start();
                starter.Join();
                GC.Collect();
                GC.WaitForPendingFinalizers();
                Check.That(id > 0 && !NativeProbe.IsRegistered(id), "task " + id + " closed by the finaliser");
            }
        }

        private static void ArgumentDocument()
        {
            // The contract's default document, as the build read it from contract/contract.json.
            string defaults = Environment.GetEnvironmentVariable("TESSEL_DUVU_DEFAULT_DOCUMENT");
            Check.That(!string.IsNullOrEmpty(defaults), "TESSEL_DUVU_DEFAULT_DOCUMENT is set");
            Check.Equal(defaults, new ConversionArguments().ToJson(), "default document");

            var arguments = new ConversionArguments { VideoWidth = 1920, AudioIndex = -1, AcceleratorActivated = true };
            arguments["VideoFrameRate"] = 1L << 40;
            string json = arguments.ToJson();
            foreach (string member in new[] { "\"VideoWidth\":1920", "\"AudioIndex\":-1", "\"AcceleratorActivated\":1",
                                              "\"VideoFrameRate\":1099511627776" })
                Check.That(json.Contains(member), member + " in " + json);
            Check.Equal(1920L, arguments["VideoWidth"], "member read by name");
            Check.Equal(16, ConversionArguments.MemberNames.Count, "member count");
        }

        private static void BadMembers()
        {
            var arguments = new ConversionArguments();
            var cases = new[]
            {
                Tuple.Create("Bogus", 1L, typeof(ArgumentException)),
                Tuple.Create("videowidth", 1280L, typeof(ArgumentException)),
                Tuple.Create("VideoWidth", 1L << 32, typeof(ArgumentOutOfRangeException)),
                Tuple.Create("ConvPriority", 3000000000L, typeof(ArgumentOutOfRangeException)),
                Tuple.Create("AcceleratorActivated", 2L, typeof(ArgumentOutOfRangeException)),
                Tuple.Create("VideoHeight", (long)int.MinValue - 1, typeof(ArgumentOutOfRangeException)),
                Tuple.Create("AudioChannels", (long)int.MaxValue + 1, typeof(ArgumentOutOfRangeException)),
            };
            foreach (var bad in cases)
            {
                Exception caught = Check.Throws(bad.Item3, () => arguments[bad.Item1] = bad.Item2, bad.Item1);
                Check.That(caught.Message.Contains(bad.Item1), "the message to name " + bad.Item1 + ": " + caught.Message);
            }
            Check.Equal(new ConversionArguments().ToJson(), arguments.ToJson(), "the document after refused members");
            // A 32-bit member takes both ends of its range.
            var extremes = new ConversionArguments();
            extremes["VideoHeight"] = int.MinValue;
            extremes["AudioChannels"] = int.MaxValue;
            Check.That(extremes.ToJson().Contains("\"VideoHeight\":-2147483648,") &&
                       extremes.ToJson().Contains("\"AudioChannels\":2147483647"), "32-bit extremes: " + extremes.ToJson());
            // The bitrates go to the library at their full 64 bits.
            arguments["AudioBitrate"] = 3000000000L;
            arguments.VideoBitrate = -5000000000L;
            Check.That(arguments.ToJson().Contains("\"AudioBitrate\":3000000000,") &&
                       arguments.ToJson().Contains("\"VideoBitrate\":-5000000000,"), "64-bit bitrates: " + arguments.ToJson());
        }

        private static void Mistakes()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 1024, 6);
                string missing = scratch.PathOf("missing \U0001F600.bin");
                string output = scratch.PathOf("out.bin");
                string noFolder = scratch.PathOf(Path.Combine("no-such-folder", "out.bin"));
                var cases = new[]
                {
                    Mistake("missing source", typeof(FileNotFoundException), missing, () => Convert(missing, output)),
                    Mistake("source is a folder", typeof(IOException), scratch.Folder, () => Convert(scratch.Folder, output)),
                    Mistake("output folder missing", typeof(DirectoryNotFoundException), noFolder, () => Convert(source, noFolder)),
                    Mistake("output is a folder", typeof(IOException), scratch.Folder, () => Convert(source, scratch.Folder)),
                    Mistake("output is the source", typeof(ArgumentException), source, () => Convert(source, source)),
                    Mistake("NUL in a path", typeof(ArgumentException), "in.bin", () => Convert(source + "\0.bin", output)),
                    Mistake("null path", typeof(ArgumentNullException), "destination", () => Convert(source, null)),
                    Mistake("unite, second input missing", typeof(FileNotFoundException), missing,
                            () => TesselDuvu.Unite(source, missing, output)),
                    Mistake("audio, missing source", typeof(FileNotFoundException), missing,
                            () => TesselDuvu.AudioConvert(missing, output, 48000, 2)),
                };
                foreach (var mistake in cases)
                {
                    Exception caught = Check.Throws(mistake.Item2, mistake.Item3, mistake.Item1);
                    // The runtime adds a line with the parameter's name to an ArgumentException.
                    string firstLine = caught.Message.Split('\n')[0];
                    Check.That(firstLine.Contains(mistake.Item4),
                               mistake.Item1 + ": a first line naming " + mistake.Item4 + ": " + caught.Message);
                    Check.That(!File.Exists(output) && File.ReadAllBytes(source).Length == 1024,
                               mistake.Item1 + ": nothing written");
                }
            }
        }

        private static void ExistingOutput()
        {
            using (var scratch = new Scratch())
            {
                string first = scratch.Write("a.bin", 3000, 1);
                string second = scratch.Write("b.bin", 1000, 2);
                byte[] united = File.ReadAllBytes(first).Concat(File.ReadAllBytes(second)).ToArray();
                string existing = scratch.PathOf("existing \U0001F600.bin");
                // Each writes into the existing output, replacing it when given true.
                var cases = new[]
                {
                    Tuple.Create("ConvertAsync", File.ReadAllBytes(first), (Action<bool>)(overwrite =>
                        TesselDuvu.ConvertAsync(first, existing, null, overwrite: overwrite).GetAwaiter().GetResult())),
                    Tuple.Create("Unite", united, (Action<bool>)(overwrite =>
                        TesselDuvu.Unite(first, second, existing, overwrite))),
                    Tuple.Create("UniteAsync", united, (Action<bool>)(overwrite =>
                        TesselDuvu.UniteAsync(first, second, existing, overwrite).GetAwaiter().GetResult())),
                    Tuple.Create("AudioConvert", File.ReadAllBytes(first), (Action<bool>)(overwrite =>
                        TesselDuvu.AudioConvert(first, existing, 48000, 2, overwrite))),
                };
                foreach (var call in cases)
                {
                    // Longer than any output, so that a replacement left untruncated shows.
                    byte[] before = Scratch.Patterned(8192, 7);
                    File.WriteAllBytes(existing, before);
                    var caught = Check.Throws<IOException>(() => call.Item3(false), call.Item1 + " without overwrite");
                    Check.That(caught.Message.Contains(existing) && caught.Message.Contains("overwrite: true"),
                               call.Item1 + ": a message naming the file and how to replace it: " + caught.Message);
                    Check.Bytes(before, File.ReadAllBytes(existing), call.Item1 + ": the refused output unchanged");
                    call.Item3(true);
                    Check.Bytes(call.Item2, File.ReadAllBytes(existing), call.Item1 + ": the replaced output");
                }
            }
        }

        private static void LinkedOutput()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 1024, 1);
                string other = scratch.Write("other.bin", 512, 2);
                string hard = scratch.PathOf("hard.bin");
                string soft = scratch.PathOf("soft \U0001F600.bin");
                var links = new List<string> { hard };
                if (WindowsCalls.IsWindows)
                {
                    WindowsCalls.HardLink(source, hard);
                    if (WindowsCalls.SymbolicLink(source, soft))
                        links.Add(soft);
                    else
                        Console.WriteLine("NOTE left out: a symbolic link: this Windows makes none " +
                                          "(it takes a privilege or developer mode; wine makes none)");
                }
                else
                {
                    UnixCalls.HardLink(source, hard);
                    UnixCalls.SymbolicLink(source, soft);
                    links.Add(soft);
                }
                foreach (string link in links)
                {
                    var calls = new[]
                    {
                        Tuple.Create("ConvertAsync", link, (Action)(() =>
                            TesselDuvu.ConvertAsync(source, link, null, overwrite: true).GetAwaiter().GetResult())),
                        Tuple.Create("StartConversion, the link as input", source, (Action)(() =>
                            TesselDuvu.StartConversion(link, source, null, true).Dispose())),
                        Tuple.Create("Unite, as the first input", link, (Action)(() =>
                            TesselDuvu.Unite(source, other, link, true))),
                        Tuple.Create("Unite, as the second input", link, (Action)(() =>
                            TesselDuvu.Unite(other, source, link, true))),
                        Tuple.Create("AudioConvert", link, (Action)(() =>
                            TesselDuvu.AudioConvert(source, link, 48000, 2, true))),
                    };
                    foreach (var call in calls)
                    {
                        string what = call.Item1 + " through " + link;
                        var caught = Check.Throws<ArgumentException>(call.Item3, what);
                        Check.That(caught.Message.StartsWith(call.Item2 + ": is also an input"),
                                   what + ": a message naming the output: " + caught.Message);
                        Check.Bytes(Scratch.Patterned(1024, 1), File.ReadAllBytes(source), what + ": the input unchanged");
                    }
                }
            }
        }

        // Runs `call` with `beforeLibrary` run just before each job's call into
        // the library (after its checks), then without it again.
        private static void WithJobStarting(Action<string> beforeLibrary, Action call)
        {
            TesselDuvu.JobStarting = beforeLibrary;
            try
            {
                call();
            }
            finally
            {
                TesselDuvu.JobStarting = null;
            }
        }

        // The two jobs, each from one input into an output, and what each writes of its input.
        private static Tuple<string, Action<string, string>, Func<byte[], byte[]>>[] Jobs()
        {
            return new[]
            {
                Tuple.Create("ConvertAsync", (Action<string, string>)((source, output) =>
                    TesselDuvu.ConvertAsync(source, output, null).GetAwaiter().GetResult()),
                    (Func<byte[], byte[]>)(data => data)),
                Tuple.Create("Unite", (Action<string, string>)((source, output) => TesselDuvu.Unite(source, source, output)),
                    (Func<byte[], byte[]>)(data => data.Concat(data).ToArray())),
            };
        }

        private static void RacingJobs()
        {
            using (var scratch = new Scratch())
            {
                string first = scratch.Write("a.bin", 64 * 1024, 1);
                string second = scratch.Write("b.bin", 64 * 1024, 2);
                foreach (var job in Jobs())
                {
                    // The second job comes back to back with the first, after all
                    // of the first's checks and before its call into the library.
                    string output = scratch.PathOf(job.Item1 + ".bin");
                    Exception secondJob = null;
                    WithJobStarting(path =>
                    {
                        TesselDuvu.JobStarting = null;
                        secondJob = Check.Throws<IOException>(() => job.Item2(second, output), job.Item1 + ": the second job");
                    }, () => job.Item2(first, output));
                    Check.Equal(output + ": already exists (pass overwrite: true to replace it)", secondJob.Message,
                                job.Item1 + ": the second job's message");
                    Check.Bytes(job.Item3(File.ReadAllBytes(first)), File.ReadAllBytes(output), job.Item1 + ": the output");
                }
            }
        }

        private static bool SymbolicLink(string target, string name)
        {
            if (WindowsCalls.IsWindows)
                return WindowsCalls.SymbolicLink(target, name);
            UnixCalls.SymbolicLink(target, name);
            return true;
        }

        private static void LinkAtOutput()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 4096, 1);
                string victim = scratch.Write("victim.bin", 100, 9);
                string dangling = scratch.PathOf("dangling.bin");
                string linked = scratch.PathOf("linked.bin");
                if (!SymbolicLink(scratch.PathOf("target.bin"), dangling) || !SymbolicLink(victim, linked))
                {
                    Console.WriteLine("NOTE left out: links at the output: this Windows makes no symbolic link");
                    return;
                }
                foreach (string link in new[] { dangling, linked })
                {
                    var calls = new[]
                    {
                        Tuple.Create("StartConversion", (Action)(() => TesselDuvu.StartConversion(source, link).Dispose())),
                        Tuple.Create("Unite", (Action)(() => TesselDuvu.Unite(source, source, link))),
                    };
                    foreach (var call in calls)
                    {
                        var caught = Check.Throws<IOException>(call.Item2, call.Item1 + " into " + link);
                        Check.Equal(link + ": already exists (pass overwrite: true to replace it)", caught.Message,
                                    call.Item1 + ": the message");
                    }
                }
                Check.That(!File.Exists(scratch.PathOf("target.bin")), "the dangling link not followed");

                // A link planted after the checks, just before the library is
                // called, finds the name taken.
                foreach (var job in Jobs())
                {
                    string output = scratch.PathOf(job.Item1 + ".bin");
                    WithJobStarting(path =>
                    {
                        try
                        {
                            SymbolicLink(victim, path);
                        }
                        catch (Exception)
                        {
                            // The name is taken: nothing planted.
                        }
                    }, () => job.Item2(source, output));
                    Check.Bytes(job.Item3(File.ReadAllBytes(source)), File.ReadAllBytes(output), job.Item1 + ": the output");
                }
                Check.Bytes(Scratch.Patterned(100, 9), File.ReadAllBytes(victim), "the link's target unchanged");
            }
        }

        private static void DisposedWhileQueried()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 64 * 1024, 1);
                ConversionTask task = TesselDuvu.StartConversion(source, scratch.PathOf("out.bin"));
                // Another thread disposes the task just after the query looked
                // at the closed state, before it calls the library.
                ConversionTask.QueryStarting = queried =>
                {
                    var other = new Thread(queried.Dispose);
                    other.Start();
                    other.Join();
                };
                try
                {
                    Check.Throws<ObjectDisposedException>(() => task.Progress.ToString(), "progress");
                }
                finally
                {
                    ConversionTask.QueryStarting = null;
                }
                Check.That(task.IsClosed && !NativeProbe.IsRegistered(task.Id), "the task closed");
            }
        }

        private static void CancelAfterTheEnd()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 64 * 1024, 1);
                string destination = scratch.PathOf("out.bin");
                ConversionTask task = TesselDuvu.StartConversion(source, destination);
                int queries = 0;
                // The wait's first look finds the conversion running; then the
                // token is cancelled, and the conversion ends before the wait
                // looks again.
                ConversionTask.QueryStarting = queried =>
                {
                    if (Interlocked.Increment(ref queries) != 2)
                        return;
                    double percent;
                    int code;
                    while (NativeMethods.GetProgress(queried.Id, out percent, out code) == ResultCodes.Ok && percent < 100)
                        Thread.Yield();
                };
                try
                {
                    using (var cancel = new CancellationTokenSource())
                    {
                        cancel.Cancel();
                        task.WaitAsync(null, cancel.Token).GetAwaiter().GetResult();
                    }
                }
                finally
                {
                    ConversionTask.QueryStarting = null;
                    task.Dispose();
                }
                Check.Bytes(File.ReadAllBytes(source), File.ReadAllBytes(destination), "the whole result");
            }
        }

        private static void ConcurrentCloses()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 1024, 1);
                int closes = 0;
                ConversionTask task = null;
                // Finalisers may close other tasks meanwhile: only the round's task counts.
                ConversionTask.Closing = closing =>
                {
                    if (closing == task)
                        Interlocked.Increment(ref closes);
                };
                try
                {
                    for (int round = 0; round < 50; round++)
                    {
                        task = TesselDuvu.StartConversion(source, scratch.PathOf("out" + round + ".bin"));
                        using (var start = new Barrier(8))
                        {
                            var threads = Enumerable.Range(0, 8).Select(i => new Thread(() =>
                            {
                                start.SignalAndWait();
                                if (i % 2 == 0)
                                    task.Close();
                                else
                                    task.Dispose();
                            })).ToList();
                            threads.ForEach(thread => thread.Start());
                            threads.ForEach(thread => thread.Join());
                        }
                        Check.Equal(round + 1, closes, "the library's closes after round " + round);
                    }
                }
                finally
                {
                    ConversionTask.Closing = null;
                }
            }
        }

        // A close finds the task open; before it claims the close, a second
        // close comes in, on the same thread (from a callback, say) or on
        // another one, and runs to its end. The library closes the task once,
        // and neither close fails, while the conversion runs or after its end.
        private static void CloseBetweenLookAndClaim()
        {
            Action<ConversionTask> close = closed => closed.Close();
            Action<ConversionTask> dispose = closed => closed.Dispose();
            var rows = new[]
            {
                new { Name = "Close, then Close on the same thread", First = close, Second = close, OtherThread = false, Ended = false },
                new { Name = "Dispose, then Dispose on the same thread", First = dispose, Second = dispose, OtherThread = false, Ended = true },
                new { Name = "Close, then Dispose on another thread", First = close, Second = dispose, OtherThread = true, Ended = true },
                new { Name = "Dispose, then Close on another thread", First = dispose, Second = close, OtherThread = true, Ended = false },
            };
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 256 * 1024, 3);
                byte[] data = File.ReadAllBytes(source);
                for (int i = 0; i < rows.Length; i++)
                {
                    var row = rows[i];
                    string destination = scratch.PathOf("out" + i + ".bin");
                    ConversionTask task = TesselDuvu.StartConversion(source, destination);
                    if (row.Ended)
                    {
                        double percent;
                        int code;
                        while (NativeMethods.GetProgress(task.Id, out percent, out code) == ResultCodes.Ok && percent < 100)
                            Thread.Yield();
                    }
                    // Finalisers may close other tasks meanwhile: only this one counts.
                    int looks = 0, libraryCloses = 0;
                    Exception secondFailure = null;
                    ConversionTask.Closing = closing =>
                    {
                        if (closing == task)
                            Interlocked.Increment(ref libraryCloses);
                    };
                    ConversionTask.ClaimingClose = claiming =>
                    {
                        if (claiming != task || Interlocked.Increment(ref looks) != 1)
                            return;
                        ThreadStart second = () =>
                        {
                            try
                            {
                                row.Second(task);
                            }
                            catch (Exception e)
                            {
                                secondFailure = e;
                            }
                        };
                        if (!row.OtherThread)
                        {
                            second();
                            return;
                        }
                        var other = new Thread(second);
                        other.Start();
                        other.Join();
                    };
                    try
                    {
                        row.First(task);
                        Check.That(secondFailure == null, row.Name + ": the second close without a failure, not " + secondFailure);
                        Check.Equal(2, looks, row.Name + ": closes that found the task open");
                        Check.Equal(1, libraryCloses, row.Name + ": closes that went on to the library");
                        // Once more, after both: nothing.
                        task.Close();
                        Check.Equal(1, libraryCloses, row.Name + ": the library's closes after one more Close");
                    }
                    finally
                    {
                        ConversionTask.ClaimingClose = null;
                        ConversionTask.Closing = null;
                    }
                    Check.That(task.IsClosed && !NativeProbe.IsRegistered(task.Id), row.Name + ": the task closed");
                    Check.Equal(ResultCodes.Failed, NativeProbe.Close(task.Id), row.Name + ": the library's answer to one more close");
                    if (row.Ended)
                        Check.Bytes(data, File.ReadAllBytes(destination), row.Name + ": the output");
                    else
                        Check.That(!File.Exists(destination) || File.ReadAllBytes(destination).SequenceEqual(data),
                                   row.Name + ": no output, or the whole one if the conversion ended first");
                }
            }
        }

        // Runs `action` on a thread of its own; fails if it is still blocked
        // on `fifo` after a long while, and then releases it.
        private static void WithoutBlocking(string what, string fifo, Action action)
        {
            Exception failure = null;
            var thread = new Thread(() =>
            {
                try
                {
                    action();
                }
                catch (Exception e)
                {
                    failure = e;
                }
            });
            thread.IsBackground = true;
            thread.Start();
            if (!thread.Join(TimeSpan.FromSeconds(60)))
            {
                UnixCalls.ReleaseFifo(fifo);
                thread.Join(TimeSpan.FromSeconds(10));
                throw new Exception(what + ": blocked on the FIFO");
            }
            if (failure != null)
                throw new Exception(what + ": " + failure.Message, failure);
        }

        private static void Fifos()
        {
            if (WindowsCalls.IsWindows)
            {
                NamedPipes();
                return;
            }
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 4096, 1);
                string fifo = scratch.PathOf("fifo");
                string output = scratch.PathOf("out.bin");
                UnixCalls.Fifo(fifo);
                var inputs = new[]
                {
                    Tuple.Create("StartConversion", (Action)(() => TesselDuvu.StartConversion(fifo, output).Dispose())),
                    Tuple.Create("Unite", (Action)(() => TesselDuvu.Unite(source, fifo, output))),
                    Tuple.Create("AudioConvert", (Action)(() => TesselDuvu.AudioConvert(fifo, output, 48000, 2))),
                };
                foreach (var call in inputs)
                {
                    WithoutBlocking(call.Item1 + " from a FIFO", fifo, () =>
                    {
                        var caught = Check.Throws<IOException>(call.Item2, call.Item1 + " from a FIFO");
                        Check.Equal(fifo + ": is not a regular file", caught.Message, call.Item1 + ": the message");
                    });
                }
                Check.That(!File.Exists(output), "no output written");

                // Without overwrite an existing FIFO is refused as existing.
                var refused = new[]
                {
                    Tuple.Create("StartConversion", (Action)(() => TesselDuvu.StartConversion(source, fifo).Dispose())),
                    Tuple.Create("Unite", (Action)(() => TesselDuvu.Unite(source, source, fifo))),
                    Tuple.Create("AudioConvert", (Action)(() => TesselDuvu.AudioConvert(source, fifo, 48000, 2))),
                };
                foreach (var call in refused)
                {
                    WithoutBlocking(call.Item1 + " into a FIFO without overwrite", fifo, () =>
                    {
                        var caught = Check.Throws<IOException>(call.Item2, call.Item1 + " into a FIFO");
                        Check.Equal(fifo + ": already exists (pass overwrite: true to replace it)", caught.Message,
                                    call.Item1 + ": the message");
                    });
                }

                // As an output a FIFO passes the checks; the stand-in refuses
                // to write it, and it is left as it was.
                var outputs = new[]
                {
                    Tuple.Create("ConvertAsync", 3, (Action)(() =>
                        TesselDuvu.ConvertAsync(source, fifo, null, overwrite: true).GetAwaiter().GetResult())),
                    Tuple.Create("Unite", ResultCodes.UniteSaveRefused, (Action)(() =>
                        TesselDuvu.Unite(source, source, fifo, true))),
                };
                foreach (var call in outputs)
                {
                    WithoutBlocking(call.Item1 + " into a FIFO", fifo, () =>
                    {
                        var caught = Check.Throws<TesselException>(call.Item3, call.Item1 + " into a FIFO");
                        Check.Equal(call.Item2, caught.Code, call.Item1 + ": the code");
                        Check.That(caught.Message.EndsWith("; the output '" + fifo + "' is as it was"),
                                   call.Item1 + ": a message saying the output is as it was: " + caught.Message);
                    });
                }
            }
        }

        // Windows: a named pipe, in or out, is refused by its name alone;
        // looking at it would connect to it.
        private static void NamedPipes()
        {
            using (var scratch = new Scratch())
            using (var pipe = new WindowsCalls.Pipe(Path.GetFileName(scratch.Folder) + "-fifo"))
            {
                string source = scratch.Write("in.bin", 4096, 1);
                string output = scratch.PathOf("out.bin");
                var calls = new[]
                {
                    Tuple.Create("StartConversion from", (Action)(() => TesselDuvu.StartConversion(pipe.Path, output).Dispose())),
                    Tuple.Create("Unite from", (Action)(() => TesselDuvu.Unite(source, pipe.Path, output))),
                    Tuple.Create("AudioConvert from", (Action)(() => TesselDuvu.AudioConvert(pipe.Path, output, 48000, 2))),
                    Tuple.Create("ConvertAsync into", (Action)(() =>
                        TesselDuvu.ConvertAsync(source, pipe.Path, null, overwrite: true).GetAwaiter().GetResult())),
                    Tuple.Create("Unite into", (Action)(() => TesselDuvu.Unite(source, source, pipe.Path, true))),
                };
                foreach (var call in calls)
                {
                    var caught = Check.Throws<IOException>(call.Item2, call.Item1 + " a named pipe");
                    Check.Equal(pipe.Path + ": is not a regular file", caught.Message, call.Item1 + ": the message");
                }
                Check.That(!pipe.Opened, "nothing opened the pipe");
                Check.That(!File.Exists(output), "no output written");
            }
        }

        private static void UnpairedSurrogates()
        {
            if (WindowsCalls.IsWindows)
            {
                UnpairedSurrogatesOnWindows();
                return;
            }
            using (var scratch = new Scratch())
            {
                // The library writes U+DC00 as ED B0 80; the runtime's own file
                // functions would take it as U+FFFD (EF BF BD), another file.
                Func<string, string, byte[]> libraryName = (before, after) =>
                    UnixCalls.Name(scratch.Folder + "/" + before, 0xED, 0xB0, 0x80)
                        .Concat(UnixCalls.Name(after, 0)).ToArray();
                string spare = scratch.PathOf("spare");
                string source = scratch.Write("in.bin", 2048, 1);
                byte[] content = File.ReadAllBytes(source);
                try
                {
                    UnpairedSurrogateCases(scratch, libraryName, spare, source, content);
                }
                finally
                {
                    foreach (string prefix in new[] { "old-", "new-", "src-" })
                        UnixCalls.Remove(libraryName(prefix, ".bin"));
                }
            }
        }

        // Windows opens the UTF-16 name with the surrogate as it is, a file
        // the runtime's checks cannot be sure to look at: refused, nothing written.
        private static void UnpairedSurrogatesOnWindows()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 2048, 1);
                var calls = new[]
                {
                    Tuple.Create("ConvertAsync into", (Action)(() => Convert(source, scratch.PathOf("new-\uDC00.bin")))),
                    Tuple.Create("Unite from", (Action)(() =>
                        TesselDuvu.Unite(scratch.PathOf("src-\uDC00.bin"), source, scratch.PathOf("both.bin")))),
                    Tuple.Create("StartConversion into", (Action)(() =>
                        TesselDuvu.StartConversion(source, scratch.PathOf("\uDFFF.bin")).Dispose())),
                };
                foreach (var call in calls)
                {
                    var caught = Check.Throws<ArgumentException>(call.Item2, call.Item1 + " a name with an unpaired surrogate");
                    Check.That(caught.Message.Contains("cannot be checked on Windows"), call.Item1 + ": " + caught.Message);
                }
                Check.Equal(1, Directory.GetFiles(scratch.Folder).Length, "files in the folder: the source only");
            }
        }

        private static void UnpairedSurrogateCases(Scratch scratch, Func<string, string, byte[]> libraryName, string spare,
                                                   string source, byte[] content)
        {
            string existing = scratch.PathOf("old-\uDC00.bin");
            UnixCalls.WriteNamed(libraryName("old-", ".bin"), Scratch.Patterned(10, 3), spare);
            var refusals = new[]
            {
                Tuple.Create("ConvertAsync", (Action)(() => Convert(source, existing))),
                Tuple.Create("Unite", (Action)(() => TesselDuvu.Unite(source, source, existing))),
            };
            foreach (var call in refusals)
            {
                var caught = Check.Throws<IOException>(call.Item2, call.Item1 + " into an existing output");
                Check.That(caught.Message.Contains("already exists"), call.Item1 + ": " + caught.Message);
            }
            Check.Bytes(Scratch.Patterned(10, 3), UnixCalls.ReadNamed(libraryName("old-", ".bin"), spare),
                        "the existing output unchanged");
            TesselDuvu.ConvertAsync(source, existing, null, overwrite: true).GetAwaiter().GetResult();
            Check.Bytes(content, UnixCalls.ReadNamed(libraryName("old-", ".bin"), spare), "the replaced output");

            // A file of the name the runtime makes of it is another file.
            string other = scratch.Write("new-\uFFFD.bin", 5, 4);
            Convert(source, scratch.PathOf("new-\uDC00.bin"));
            Check.Bytes(content, UnixCalls.ReadNamed(libraryName("new-", ".bin"), spare), "the new output");
            Check.Bytes(Scratch.Patterned(5, 4), File.ReadAllBytes(other), "the other file unchanged");

            // Inputs are found, and known as the output, by the same name.
            string input = scratch.PathOf("src-\uDC00.bin");
            UnixCalls.WriteNamed(libraryName("src-", ".bin"), content, spare);
            TesselDuvu.Unite(input, source, scratch.PathOf("both.bin"));
            Check.Bytes(content.Concat(content).ToArray(), File.ReadAllBytes(scratch.PathOf("both.bin")), "united");
            Check.Throws<ArgumentException>(
                () => TesselDuvu.ConvertAsync(input, input, null, overwrite: true).GetAwaiter().GetResult(),
                "the input as its own output");
        }

        private static void UncheckablePaths()
        {
            using (var scratch = new Scratch())
            {
                string source = scratch.Write("in.bin", 1024, 1);
                var cases = new[]
                {
                    // The library refuses an unpaired high surrogate; none names a file.
                    Tuple.Create("destination", "unpaired high surrogate (U+D800)",
                                 (Action)(() => Convert(source, scratch.PathOf("out-\uD800.bin")))),
                    Tuple.Create("source", "unpaired high surrogate (U+DBFF)",
                                 (Action)(() => Convert(source + "\uDBFF", scratch.PathOf("out.bin")))),
                    Tuple.Create("output", "unpaired high surrogate",
                                 (Action)(() => TesselDuvu.Unite(source, source, scratch.PathOf("\uD83D.bin")))),
                    // AudioConvert's paths are the converter's to decode.
                    Tuple.Create("destination", "the converter decodes",
                                 (Action)(() => TesselDuvu.AudioConvert(source, scratch.PathOf("\uDC00.wav"), 48000, 2))),
                    Tuple.Create("source", "(U+DFFF)",
                                 (Action)(() => TesselDuvu.AudioConvert(scratch.PathOf("\uDFFF"), scratch.PathOf("o"), 48000, 2))),
                };
                foreach (var bad in cases)
                {
                    var caught = Check.Throws<ArgumentException>(bad.Item3, bad.Item2);
                    Check.Equal(bad.Item1, caught.ParamName, bad.Item2 + ": the parameter");
                    Check.That(caught.Message.Contains(bad.Item2), "a message saying " + bad.Item2 + ": " + caught.Message);
                }
                Check.Equal(1, Directory.GetFileSystemEntries(scratch.Folder).Length, "nothing written");
            }
        }

        private static Tuple<string, Type, Action, string> Mistake(string what, Type expected, string named, Action action)
        {
            return Tuple.Create(what, expected, action, named);
        }

        private static void Convert(string source, string destination)
        {
            TesselDuvu.ConvertAsync(source, destination, null).GetAwaiter().GetResult();
        }

        private static void Uniting()
        {
            using (var scratch = new Scratch())
            {
                string first = scratch.Write("\u00e9-a.bin", 50 * 1024, 1);
                string second = scratch.Write("\U0001F600-b.bin", 20 * 1024 + 1, 2);
                byte[] expected = File.ReadAllBytes(first).Concat(File.ReadAllBytes(second)).ToArray();

                TesselDuvu.Unite(first, second, scratch.PathOf("ab.bin"));
                Check.Bytes(expected, File.ReadAllBytes(scratch.PathOf("ab.bin")), "united");

                TesselDuvu.UniteAsync(first, second, scratch.PathOf("ab-async.bin")).GetAwaiter().GetResult();
                Check.Bytes(expected, File.ReadAllBytes(scratch.PathOf("ab-async.bin")), "united asynchronously");
            }
        }

        private static void FailedUniting()
        {
            using (var scratch = new Scratch())
            {
                string first = scratch.Write("a.bin", 4096, 1);
                string second = scratch.Write("b.bin", 4096, 2);
                string output = scratch.PathOf("full.bin");
                // The empty output created for the job is removed again; an
                // existing one, to be replaced, stays as it was.
                foreach (bool overwrite in new[] { false, true })
                {
                    if (overwrite)
                        File.WriteAllBytes(output, Scratch.Patterned(100, 3));
                    TesselException caught;
                    using (new FullDevice())
                        caught = Check.Throws<TesselException>(
                            () => TesselDuvu.UniteAsync(first, second, output, overwrite).GetAwaiter().GetResult(),
                            "uniting into a full device");
                    Check.Equal(ResultCodes.UniteFailed, caught.Code, "result");
                    Check.Equal("tessel_uniteStreams", caught.EntryPoint, "entry point");
                    string left = overwrite ? "; the output '" + output + "' is as it was" : "; no output was left behind";
                    Check.That(caught.Message.EndsWith(left), "the message to say what was left: " + caught.Message);
                    Check.Equal(overwrite, File.Exists(output), "an output left behind");
                    if (overwrite)
                        Check.Bytes(Scratch.Patterned(100, 3), File.ReadAllBytes(output), "the old output");
                    Check.That(caught.Paths.SequenceEqual(new[] { first, second, output }), "the three paths");
                }
            }
        }

        private static void PassThroughs()
        {
            TesselDuvu.SaveFrame(0, 0, 0.0);
            var frame = Check.Throws<TesselException>(() => TesselDuvu.SaveFrame(-1, 0, 0.0), "saveFrameRaw(-1, 0, 0)");
            Check.Equal(StandinBadArgument, frame.Code, "saveFrameRaw result");
            Check.Equal("tessel_saveFrameRaw", frame.EntryPoint, "entry point");

            using (var scratch = new Scratch())
            {
                string source = scratch.Write("s\u00f6n-\U0001F600.pcm", 8 * 1024, 6);
                string output = scratch.PathOf("out.pcm");
                TesselDuvu.AudioConvert(source, output, 48000, 2);
                Check.Bytes(File.ReadAllBytes(source), File.ReadAllBytes(output), "audio copy");
                var audio = Check.Throws<TesselException>(() => TesselDuvu.AudioConvert(source, output, 0, 2, overwrite: true),
                                                          "audioConvRaw with sample rate 0");
                Check.Equal(StandinBadArgument, audio.Code, "audioConvRaw result");
                Check.Equal("tessel_audioConvRaw", audio.EntryPoint, "entry point");
            }
        }

        // This program again, in `mode`, its standard error read: a runtime
        // (mono, dotnet) runs it by its assembly; a published program
        // (TesselDuvu.Tests.exe) is its own executable.
        private static ProcessStartInfo ChildProcess(string mode)
        {
            string program = Process.GetCurrentProcess().MainModule.FileName;
            string assembly = typeof(BindingTests).Assembly.Location;
            bool ownExecutable = string.Equals(Path.GetFileNameWithoutExtension(program),
                                               Path.GetFileNameWithoutExtension(assembly), StringComparison.OrdinalIgnoreCase);
            return new ProcessStartInfo(program, ownExecutable ? mode : "\"" + assembly + "\" " + mode)
            {
                UseShellExecute = false,
                RedirectStandardError = true,
            };
        }

        private static void MissingLibrary()
        {
            ProcessStartInfo start = ChildProcess(MissingLibraryMode);
            string expected, place;
            if (WindowsCalls.IsWindows)
            {
                // Windows looks beside the program, then on the PATH: the
                // child's PATH leaves out each folder that holds the library.
                string[] folders = (start.EnvironmentVariables["PATH"] ?? "").Split(';');
                start.EnvironmentVariables["PATH"] = string.Join(";",
                    folders.Where(folder => folder.Length == 0 || !File.Exists(Path.Combine(folder, "tessel-duvu.dll"))));
                expected = "tessel-duvu.dll could not be loaded";
                place = "the PATH";
            }
            else
            {
                start.EnvironmentVariables["LD_LIBRARY_PATH"] = "";
                expected = "libtessel-duvu.so could not be loaded";
                place = "LD_LIBRARY_PATH";
            }
            using (Process child = Process.Start(start))
            {
                string error = child.StandardError.ReadToEnd();
                child.WaitForExit();
                Check.Equal(3, child.ExitCode, "exit status without the library");
                Check.That(error.StartsWith(expected) && error.Contains(place),
                           "one line saying where the library was looked for: " + error);
            }
        }

        // A 64-bit id goes by value (on x86 as two 32-bit words): one that
        // differs from an open task's only in its high word names no task, and
        // the open task is still there after the calls.
        private static void WideTaskIds()
        {
            using (var scratch = new Scratch())
            using (ConversionTask task = TesselDuvu.StartConversion(scratch.Write("in.bin", 16, 0), scratch.PathOf("out.bin")))
            {
                ulong id = task.Id;
                foreach (ulong other in new[] { id + (1UL << 32), (1UL << 32) + 1, id << 32, ulong.MaxValue })
                {
                    Check.That(!NativeProbe.IsRegistered(other), "no task " + other + " while task " + id + " is open");
                    Check.Equal(ResultCodes.Failed, NativeProbe.Close(other), "closing task " + other);
                }
                Check.That(NativeProbe.IsRegistered(id), "task " + id + " still open");
            }
        }

        // What the runtime package alone installs: libtessel-duvu.so.0 and no
        // development link. A child process finds the library by that name on
        // its loader path (Mono through the dllmap, .NET through the resolver).
        private static void RuntimeNameServes()
        {
            if (WindowsCalls.IsWindows)
            {
                Console.WriteLine("NOTE skipped: the runtime name libtessel-duvu.so.0 is Linux's; on Windows the DLL has " +
                                  "one name, tessel-duvu.dll, which every other case loads");
                return;
            }
            string built = Environment.GetEnvironmentVariable("LD_LIBRARY_PATH").Split(':')[0];
            using (var scratch = new Scratch())
            {
                File.Copy(Path.Combine(built, "libtessel-duvu.so.0"), scratch.PathOf("libtessel-duvu.so.0"));
                ProcessStartInfo start = ChildProcess(CallMode);
                // The copy's $ORIGIN is the scratch folder: the stand-ins come from the loader path too.
                start.EnvironmentVariables["LD_LIBRARY_PATH"] = scratch.Folder + ":" + Path.Combine(built, "standins");
                using (Process child = Process.Start(start))
                {
                    string error = child.StandardError.ReadToEnd();
                    child.WaitForExit();
                    Check.Equal(0, child.ExitCode, "exit status of a call through libtessel-duvu.so.0 alone (" + error + ")");
                }
            }
        }

        private static void ConverterNamed()
        {
            ConverterInfo info = TesselDuvu.Converter;
            string converter = WindowsCalls.IsWindows ? "\\tessel.dll" : "/libtessel.so";
            string logger = WindowsCalls.IsWindows ? "\\plinth.dll" : "/libplinth.so";
            Check.That(info.IsStandin && info.Tessel.StandinMark.Contains("copies bytes, converts nothing"),
                       "the build's converter to be the stand-in: " + info.Tessel);
            Check.That(info.Tessel.Path.EndsWith(converter, StringComparison.OrdinalIgnoreCase) && File.Exists(info.Tessel.Path),
                       "the converter's file: " + info.Tessel.Path);
            Check.That(info.Plinth.IsStandin && info.Plinth.Path.EndsWith(logger, StringComparison.OrdinalIgnoreCase) &&
                       File.Exists(info.Plinth.Path),
                       "the logging service's file, the stand-in: " + info.Plinth);
        }

        // Run in a child process whose loader path lacks the library.
        private static int CallWithoutLibrary()
        {
            try
            {
                TesselDuvu.SaveFrame(0, 0, 0.0);
                return 0;
            }
            catch (DllNotFoundException e)
            {
                Console.Error.WriteLine(e.Message);
                return 3;
            }
        }

        // Starts and closes a short conversion; returns its id, which the
        // next start's id follows.
        private static ulong FinishedTaskId(Scratch scratch)
        {
            using (ConversionTask task = TesselDuvu.StartConversion(scratch.Write("probe.bin", 16, 0),
                                                                    scratch.PathOf("probe-out.bin"), overwrite: true))
                return task.Id;
        }
    }
}
