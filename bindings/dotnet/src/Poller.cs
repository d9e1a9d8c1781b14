using System;
using System.Collections.Generic;
using System.Diagnostics.CodeAnalysis;
using System.Threading;
using System.Threading.Tasks;

namespace Tessel.Duvu
{
    /// <summary>The library's progress query: (task id, percent, error code) -> result.</summary>
    internal delegate int ProgressQuery(ulong taskID, out double percent, out int errorCode);

    /// <summary>
    /// The one progress poller of the process: one timer that queries every
    /// task being awaited in one pass each tick, and wakes a waiter only when
    /// its task's reading changed, ended or could no longer be read. The timer
    /// runs from the first waiter to the last; a waiter is in the poller only
    /// while its owner awaits <see cref="NextChange"/>.
    /// </summary>
    internal sealed class Poller
    {
        /// <summary>
        /// Between two passes. A task's end is seen at most one tick after the
        /// library's worker saw it; at 1,000 waiting tasks a pass costs about
        /// 0.05 ms.
        /// </summary>
        internal static readonly TimeSpan Tick = TimeSpan.FromMilliseconds(20);

        /// <summary>The process's poller.</summary>
        internal static readonly Poller Shared = new Poller(NativeMethods.GetProgress, StartTimer);

        private readonly object gate = new object();
        private readonly HashSet<Waiter> waiters = new HashSet<Waiter>();
        private readonly ProgressQuery query;
        private readonly Func<Action, IDisposable> startTimer;
        // The waiters of the pass under way, taken under the gate.
        private readonly List<Waiter> passing = new List<Waiter>();
        [AllowNull]
        [MaybeNull]
        private IDisposable timer;
        private int inPass;

        /// <summary>
        /// <paramref name="startTimer"/> starts calling its argument once per
        /// tick until the returned object is disposed (a seam: a test keeps
        /// the argument and calls <see cref="RunPass"/> itself).
        /// </summary>
        internal Poller(ProgressQuery query, Func<Action, IDisposable> startTimer)
        {
            this.query = query;
            this.startTimer = startTimer;
        }

        /// <summary>Whether the timer runs: from the first waiter to the last.</summary>
        internal bool Running
        {
            get
            {
                lock (gate)
                    return timer != null;
            }
        }

        /// <summary>How many timers were started so far.</summary>
        internal int TimersStarted { get; private set; }

        /// <summary>The number of waiters.</summary>
        internal int Waiting
        {
            get
            {
                lock (gate)
                    return waiters.Count;
            }
        }

        /// <summary>
        /// Completes when <paramref name="waiter"/>'s task reads other than the
        /// waiter last saw, has ended or can no longer be queried; cancelled
        /// with <paramref name="cancellationToken"/>. Continuations run on the
        /// thread pool, never in the pass. No async method of its own: a wait
        /// keeps only the completion source and the waiter.
        /// </summary>
        internal Task NextChange(Waiter waiter, CancellationToken cancellationToken)
        {
            var wake = new TaskCompletionSource<bool>(TaskCreationOptions.RunContinuationsAsynchronously);
            lock (gate)
            {
                waiter.Wake = wake;
                waiters.Add(waiter);
                if (timer == null)
                {
                    TimersStarted++;
                    timer = startTimer(RunPass);
                }
            }
            if (cancellationToken.CanBeCanceled)
                waiter.Cancellation = cancellationToken.Register(Cancelled, waiter);
            return wake.Task;
        }

        private void Cancelled([AllowNull] object state)
        {
            var waiter = state as Waiter;
            if (waiter == null)
                return;
            Remove(waiter);
            var wake = waiter.Wake;
            if (wake != null)
                wake.TrySetCanceled();
        }

        /// <summary>
        /// Queries each waiter and wakes each whose reading is new; a woken
        /// waiter is served no more until its owner awaits again. A pass that
        /// comes while another runs does nothing.
        /// </summary>
        internal void RunPass()
        {
            if (Interlocked.Exchange(ref inPass, 1) != 0)
                return;
            try
            {
                lock (gate)
                    passing.AddRange(waiters);
                foreach (Waiter waiter in passing)
                {
                    double percent;
                    int errorCode;
                    int result;
                    try
                    {
                        result = query(waiter.Id, out percent, out errorCode);
                    }
                    catch (Exception)
                    {
                        result = -1;
                        percent = 0.0;
                        errorCode = 0;
                    }
                    if (result == ResultCodes.Ok && percent.Equals(waiter.Percent) && errorCode == waiter.ErrorCode)
                        continue;
                    waiter.Percent = percent;
                    waiter.ErrorCode = errorCode;
                    Remove(waiter);
                    // Before the wake: once woken, the owner may register its next wait's.
                    waiter.Cancellation.Dispose();
                    waiter.Cancellation = default(CancellationTokenRegistration);
                    var wake = waiter.Wake;
                    if (wake != null)
                        wake.TrySetResult(true);
                }
            }
            finally
            {
                passing.Clear();
                Volatile.Write(ref inPass, 0);
            }
        }

        private void Remove(Waiter waiter)
        {
            lock (gate)
            {
                if (!waiters.Remove(waiter) || waiters.Count != 0 || timer == null)
                    return;
                // Never waits for a pass under way.
                timer.Dispose();
                timer = null;
            }
        }

        private static IDisposable StartTimer(Action pass)
        {
            return new Timer(_ => pass(), null, Tick, Tick);
        }

        /// <summary>One task being awaited: its id and the reading its owner has seen.</summary>
        internal sealed class Waiter
        {
            internal Waiter(ulong id)
            {
                Id = id;
                Percent = double.NaN;
            }

            internal ulong Id { get; }

            internal double Percent { get; set; }

            internal int ErrorCode { get; set; }

            [AllowNull]
            [MaybeNull]
            internal TaskCompletionSource<bool> Wake { get; set; }

            /// <summary>The wait's cancellation, while it is registered.</summary>
            internal CancellationTokenRegistration Cancellation;
        }
    }
}
