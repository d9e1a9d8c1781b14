using System;
using System.Diagnostics.CodeAnalysis;
using System.Threading;
using System.Threading.Tasks;

[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("TesselDuvu.Tests")]

namespace Tessel.Duvu
{
    /// <summary>
    /// A conversion running in the library, started by
    /// <see cref="TesselDuvu.StartConversion"/>. Disposing it (or
    /// <see cref="Close"/>) cancels the conversion if it still runs, waits for
    /// its worker and forgets the task; a task that is never disposed is
    /// closed by its finaliser.
    /// </summary>
    public sealed class ConversionTask : IDisposable
    {
        private readonly OutputClaim output;

        private int closed;

        /// <summary>
        /// For tests: runs in each progress query between its look at the
        /// closed state and its call into the library.
        /// </summary>
        [AllowNull]
        [MaybeNull]
        internal static Action<ConversionTask> QueryStarting;

        /// <summary><paramref name="output"/>: how the destination was found before the start.</summary>
        internal ConversionTask(ulong id, string sourcePath, string destinationPath, OutputClaim output)
        {
            this.output = output;
            Id = id;
            SourcePath = sourcePath;
            DestinationPath = destinationPath;
        }

        /// <summary>Closes a task that was never disposed.</summary>
        ~ConversionTask()
        {
            try
            {
                Release();
            }
            catch (Exception)
            {
                // Nothing may leave a finaliser.
            }
        }

        /// <summary>The library's id of the task, 1 or more.</summary>
        public ulong Id { get; }

        /// <summary>The input being converted.</summary>
        public string SourcePath { get; }

        /// <summary>The output being written.</summary>
        public string DestinationPath { get; }

        /// <summary>Whether <see cref="Close"/> or <see cref="Dispose"/> has been called.</summary>
        public bool IsClosed
        {
            get { return Volatile.Read(ref closed) != 0; }
        }

        /// <summary>Percent done, 0 to 100; 100 once the conversion has ended, also after a failure.</summary>
        /// <exception cref="ObjectDisposedException">The task is closed.</exception>
        public double Progress
        {
            get { return Query().Percent; }
        }

        /// <summary>
        /// 0 while nothing went wrong, else the converter's code (-7: it delivered
        /// no transcoder; -9: it failed without giving a code).
        /// </summary>
        /// <exception cref="ObjectDisposedException">The task is closed.</exception>
        public int ErrorCode
        {
            get { return Query().ErrorCode; }
        }

        /// <summary>
        /// Completes when the conversion has ended; reports each new percent to
        /// <paramref name="progress"/>, the last one 100 on success.
        /// </summary>
        /// <exception cref="TesselException">The conversion ended with a non-zero error code.</exception>
        /// <exception cref="OperationCanceledException"><paramref name="cancellationToken"/> was
        /// cancelled: the task has been closed, the conversion stopped.</exception>
        /// <exception cref="ObjectDisposedException">The task is closed.</exception>
        public async Task WaitAsync([AllowNull] IProgress<double> progress = null,
                                    CancellationToken cancellationToken = default(CancellationToken))
        {
            double reported = double.NaN;
            var waiter = new Poller.Waiter(Id);
            while (true)
            {
                Status status = Query();
                if (status.Ended && status.ErrorCode != 0)
                    throw Failure(status.ErrorCode);
                if (progress != null && !status.Percent.Equals(reported))
                {
                    reported = status.Percent;
                    progress.Report(reported);
                }
                if (status.Ended)
                {
                    PutInPlace();
                    return;
                }
                // The process's poller asks for progress once a tick, for every task awaited.
                waiter.Percent = status.Percent;
                waiter.ErrorCode = status.ErrorCode;
                try
                {
                    await Poller.Shared.NextChange(waiter, cancellationToken).ConfigureAwait(false);
                }
                catch (OperationCanceledException)
                {
                    // A cancel may come after the conversion ended and before
                    // this look: one more query tells, and an ended conversion
                    // is reported as it ended.
                    Status last = Query();
                    if (last.Ended && last.ErrorCode != 0)
                        throw Failure(last.ErrorCode);
                    if (last.Ended)
                    {
                        if (progress != null && !last.Percent.Equals(reported))
                            progress.Report(last.Percent);
                        PutInPlace();
                        return;
                    }
                    Close();
                    if (succeeded)
                        return;
                    throw new OperationCanceledException(
                        "converting '" + SourcePath + "' into '" + DestinationPath + "' was cancelled; " + OutputLeft(),
                        cancellationToken);
                }
            }
        }

        /// <summary>
        /// Cancels the conversion if it still runs, waits until the library's
        /// worker has stopped and forgets the task. Calling it again does nothing.
        /// </summary>
        public void Close()
        {
            Release();
            GC.SuppressFinalize(this);
        }

        /// <summary>The same as <see cref="Close"/>.</summary>
        public void Dispose()
        {
            Close();
        }

        /// <inheritdoc/>
        public override string ToString()
        {
            return "conversion task " + Id + " (" + (IsClosed ? "closed" : "open") + "): '" + SourcePath +
                   "' into '" + DestinationPath + "'";
        }

        // Closes the task once. The only failure, an id the library does not
        // know, leaves the task as gone as a successful close does.
        private void Release()
        {
            // A look first, so that closing a closed task writes nothing.
            // Other closes may come between this look and the claim below,
            // at once or re-entrantly (ClaimingClose stands there for
            // tests): the claim alone, one exchange, decides which close
            // goes on to the library.
            if (Volatile.Read(ref closed) != 0)
                return;
            ClaimingClose?.Invoke(this);
            if (Interlocked.Exchange(ref closed, 1) != 0)
                return;
            // A conversion that has ended well is kept, also when nobody
            // waited for it: one look before the close tells.
            double percent;
            int errorCode;
            bool ended = NativeMethods.GetProgress(Id, out percent, out errorCode) == ResultCodes.Ok && percent >= 100.0;
            Closing?.Invoke(this);
            NativeMethods.Call(() => NativeMethods.tessel_conv_close_raw(Id));
            if (ended && errorCode == 0)
                PutInPlace();
            else
                OutputReport.Release(DestinationPath, output);
        }

        /// <summary>For tests: runs in a close just before the library's close is called.</summary>
        [AllowNull]
        [MaybeNull]
        internal static Action<ConversionTask> Closing;

        /// <summary>
        /// For tests: runs in each close that found the task open, between
        /// that look and its claim of the close.
        /// </summary>
        [AllowNull]
        [MaybeNull]
        internal static Action<ConversionTask> ClaimingClose;

        private volatile bool succeeded;

        // After the conversion succeeded: the result goes to the destination's name.
        private void PutInPlace()
        {
            var problem = OutputReport.Commit(DestinationPath, output);
            if (problem == null)
            {
                succeeded = true;
                return;
            }
            throw new TesselException(ResultCodes.Failed, "tessel_conv_getProgress_raw", new[] { SourcePath, DestinationPath },
                                      "converting '" + SourcePath + "' into '" + DestinationPath + "' failed: " + problem);
        }

        private Status Query()
        {
            if (IsClosed)
                throw new ObjectDisposedException(ToString());
            // Nothing is allocated unless the query fails.
            double percent;
            int errorCode;
            QueryStarting?.Invoke(this);
            int result = NativeMethods.GetProgress(Id, out percent, out errorCode);
            GC.KeepAlive(this);
            if (result != ResultCodes.Ok)
            {
                // Closed by another thread since the look above: the library no
                // longer knows the id because the task was disposed.
                if (IsClosed)
                    throw new ObjectDisposedException(ToString());
                throw TesselException.ForResult(result, "tessel_conv_getProgress_raw", SourcePath, DestinationPath);
            }
            return new Status(percent, errorCode);
        }

        private TesselException Failure(int errorCode)
        {
            return new TesselException(errorCode, "tessel_conv_getProgress_raw", new[] { SourcePath, DestinationPath },
                "converting '" + SourcePath + "' into '" + DestinationPath + "' failed with error code " + errorCode +
                " (" + ResultCodes.Describe("task", errorCode) + "); " + OutputLeft());
        }

        private string OutputLeft()
        {
            return OutputReport.Left(DestinationPath, output);
        }

        private struct Status
        {
            internal Status(double percent, int errorCode)
            {
                Percent = percent;
                ErrorCode = errorCode;
            }

            internal double Percent { get; }

            internal int ErrorCode { get; }

            internal bool Ended
            {
                get { return Percent >= 100.0; }
            }
        }
    }
}
