using System;
using System.Collections.Generic;
using System.Linq;
using System.Threading;
using System.Threading.Tasks;

namespace Tessel.Duvu.Tests
{
    /// <summary>
    /// The process's progress poller: driven pass by pass through its timer
    /// seam and a fake query, then as <see cref="ConversionTask.WaitAsync"/> uses it.
    /// </summary>
    internal static class PollerTests
    {
        internal static IEnumerable<KeyValuePair<string, Action>> Cases()
        {
            return new[]
            {
                new KeyValuePair<string, Action>("poller: the timer starts with the first waiter and stops with the last", TimerFollowsWaiters),
                new KeyValuePair<string, Action>("poller: one pass queries every waiter once and wakes those with news", OnePassServesAll),
                new KeyValuePair<string, Action>("poller: an end between passes is reported once", EndReportedOnce),
                new KeyValuePair<string, Action>("poller: a cancelled wait leaves the poller", CancelledWaitLeaves),
                new KeyValuePair<string, Action>("poller: waits on many tasks share one timer, which stops after them", SharedByTasks),
            };
        }

        /// <summary>A progress query over a table of readings; counts the queries of each id.</summary>
        private sealed class FakeLibrary
        {
            internal readonly Dictionary<ulong, Tuple<int, double, int>> Readings = new Dictionary<ulong, Tuple<int, double, int>>();
            internal readonly Dictionary<ulong, int> Queries = new Dictionary<ulong, int>();

            internal int Query(ulong id, out double percent, out int errorCode)
            {
                int count;
                Queries.TryGetValue(id, out count);
                Queries[id] = count + 1;
                Tuple<int, double, int> reading = Readings[id];
                percent = reading.Item2;
                errorCode = reading.Item3;
                return reading.Item1;
            }
        }

        /// <summary>The poller's timer seam: keeps each timer's pass instead of running it.</summary>
        private sealed class ManualTimers
        {
            internal readonly List<FakeTimer> Started = new List<FakeTimer>();

            internal IDisposable Start(Action pass)
            {
                var timer = new FakeTimer(pass);
                Started.Add(timer);
                return timer;
            }
        }

        private sealed class FakeTimer : IDisposable
        {
            internal FakeTimer(Action pass)
            {
                Pass = pass;
            }

            internal Action Pass { get; }

            internal bool Disposed { get; private set; }

            public void Dispose()
            {
                Disposed = true;
            }
        }

        private sealed class Setup
        {
            internal readonly FakeLibrary Library = new FakeLibrary();
            internal readonly ManualTimers Timers = new ManualTimers();
            internal readonly Poller Poller;

            internal Setup()
            {
                Poller = new Poller(Library.Query, Timers.Start);
            }

            /// <summary>Awaits news of task <paramref name="id"/>, whose owner has seen 10 %.</summary>
            internal Task Wait(ulong id, int result = 0, double percent = 10.0, int errorCode = 0,
                               CancellationToken cancellationToken = default(CancellationToken))
            {
                Library.Readings[id] = Tuple.Create(result, percent, errorCode);
                var waiter = new Poller.Waiter(id) { Percent = 10.0 };
                return Poller.NextChange(waiter, cancellationToken);
            }
        }

        private static void Settles(Task task, string what)
        {
            Check.That(((IAsyncResult)task).AsyncWaitHandle.WaitOne(TimeSpan.FromSeconds(60)), what + " to complete");
        }

        private static void TimerFollowsWaiters()
        {
            var setup = new Setup();
            Check.That(!setup.Poller.Running, "no timer before a wait");
            Task first = setup.Wait(1);
            Task second = setup.Wait(2);
            Check.Equal(1, setup.Timers.Started.Count, "timers for two waits");
            setup.Library.Readings[1] = Tuple.Create(0, 20.0, 0);
            setup.Timers.Started[0].Pass();
            Settles(first, "the wait with news");
            Check.That(setup.Poller.Running && !setup.Timers.Started[0].Disposed, "the timer running for the other wait");
            setup.Library.Readings[2] = Tuple.Create(0, 30.0, 0);
            setup.Timers.Started[0].Pass();
            Settles(second, "the second wait");
            Check.That(!setup.Poller.Running && setup.Timers.Started[0].Disposed, "the timer stopped with the last wait");
            setup.Wait(3);
            Check.Equal(2, setup.Timers.Started.Count, "timers once a wait came after the last one left");
        }

        private static void OnePassServesAll()
        {
            var setup = new Setup();
            var waits = Enumerable.Range(1, 100).Select(id => setup.Wait((ulong)id)).ToList();
            setup.Library.Readings[7] = Tuple.Create(0, 20.0, 0);
            setup.Library.Readings[9] = Tuple.Create(0, 10.0, -5);
            setup.Timers.Started[0].Pass();
            Check.Equal(100, setup.Library.Queries.Count, "tasks queried");
            Check.That(setup.Library.Queries.Values.All(count => count == 1), "each task queried once");
            Settles(waits[6], "the wait whose percent changed");
            Settles(waits[8], "the wait whose error code changed");
            Check.Equal(2, waits.Count(wait => wait.IsCompleted), "waits woken");
            Check.Equal(98, setup.Poller.Waiting, "waits left");
        }

        private static void EndReportedOnce()
        {
            var cases = new[]
            {
                Tuple.Create("finished", 0, 100.0, 0),
                Tuple.Create("failed", 0, 100.0, -9),
                Tuple.Create("closed meanwhile", ResultCodes.Failed, 0.0, 0),
            };
            foreach (var reading in cases)
            {
                var setup = new Setup();
                Task ending = setup.Wait(1);
                Task other = setup.Wait(2);
                setup.Timers.Started[0].Pass();
                Check.That(!ending.IsCompleted, reading.Item1 + ": no news yet");
                setup.Library.Readings[1] = Tuple.Create(reading.Item2, reading.Item3, reading.Item4);
                for (int i = 0; i < 3; i++)
                    setup.Timers.Started[0].Pass();
                Settles(ending, reading.Item1 + ": the wait");
                Check.Equal(2, setup.Library.Queries[1], reading.Item1 + ": queries of the ended task");
                Check.Equal(4, setup.Library.Queries[2], reading.Item1 + ": queries of the other task");
                Check.That(!other.IsCompleted, reading.Item1 + ": the other wait goes on");
            }
        }

        private static void CancelledWaitLeaves()
        {
            var setup = new Setup();
            using (var cancel = new CancellationTokenSource())
            {
                Task waiting = setup.Wait(1, cancellationToken: cancel.Token);
                cancel.Cancel();
                Check.Throws(typeof(OperationCanceledException), () => waiting.GetAwaiter().GetResult(), "the cancelled wait");
                Check.That(!setup.Poller.Running && setup.Timers.Started[0].Disposed, "the timer stopped");
            }
            Check.Throws(typeof(OperationCanceledException),
                         () => setup.Wait(2, cancellationToken: new CancellationToken(true)).GetAwaiter().GetResult(),
                         "a wait with a cancelled token");
            Check.Equal(0, setup.Poller.Waiting, "waits left");
        }

        private static void SharedByTasks()
        {
            using (var scratch = new Scratch())
            {
                // 1,024 chunks, paced by the test's environment: seconds, where the test takes milliseconds.
                var tasks = Enumerable.Range(0, 4)
                    .Select(i => TesselDuvu.StartConversion(scratch.Write("in" + i + ".bin", 16 * 1024 * 1024, i),
                                                            scratch.PathOf("out" + i + ".bin")))
                    .ToList();
                try
                {
                    int timers = Poller.Shared.TimersStarted;
                    using (var cancel = new CancellationTokenSource())
                    {
                        // Each wait reaches the poller before WaitAsync returns.
                        var waits = tasks.Select(task => task.WaitAsync(null, cancel.Token)).ToList();
                        Check.Equal(4, Poller.Shared.Waiting, "tasks in the poller");
                        Check.Equal(timers + 1, Poller.Shared.TimersStarted, "timers started for four waits");
                        cancel.Cancel();
                        foreach (Task wait in waits)
                            Check.Throws(typeof(OperationCanceledException), () => wait.GetAwaiter().GetResult(), "a cancelled wait");
                    }
                    Check.That(tasks.All(task => task.IsClosed), "every cancelled task closed");
                    Check.Equal(0, Poller.Shared.Waiting, "tasks in the poller");
                    Check.That(!Poller.Shared.Running, "the timer stopped with the last wait");
                }
                finally
                {
                    foreach (ConversionTask task in tasks)
                        task.Dispose();
                }
            }
        }
    }
}
