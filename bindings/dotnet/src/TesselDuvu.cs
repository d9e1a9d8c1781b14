using System;
using System.Diagnostics.CodeAnalysis;
using System.Threading;
using System.Threading.Tasks;

namespace Tessel.Duvu
{
    /// <summary>
    /// Converting, uniting and the two pass-through calls of libtessel-duvu.so.
    /// </summary>
    /// <remarks>
    /// Paths are checked before the library sees them: a missing or unreadable
    /// input or one that is no regular file, a missing output folder, an output
    /// that is a folder or one of the inputs (also through a link), a path whose
    /// file cannot be checked (an unpaired surrogate that the library refuses or
    /// the converter decodes itself) raise <see cref="System.IO.FileNotFoundException"/>,
    /// <see cref="System.IO.DirectoryNotFoundException"/>,
    /// <see cref="UnauthorizedAccessException"/>, <see cref="System.IO.IOException"/> or
    /// <see cref="ArgumentException"/> naming the file. An output that already
    /// exists is refused with an <see cref="System.IO.IOException"/> unless the
    /// call's parameter <c>overwrite</c> is true. Without it, a conversion's or
    /// a uniting's output name is claimed, exclusively, before the library is
    /// called: of two jobs into one new output the second is refused, and a
    /// symbolic link at its name is never followed. A conversion or a uniting
    /// writes a hidden file beside the output (".NAME.XXXXXX.tessel-part"),
    /// renamed onto the output only once the job has succeeded: the output
    /// holds the whole result or what it held before, and a job that fails or
    /// is cancelled removes the hidden file (<c>keepPartial</c> keeps it as
    /// OUTPUT.partial). With <c>overwrite</c> a symbolic link at the name is
    /// replaced, not followed; a FIFO or a device is given to the converter as
    /// it is. Relative paths are made absolute once, at the call, against the
    /// working folder then.
    /// </remarks>
    public static class TesselDuvu
    {
        /// <summary>
        /// Converts <paramref name="source"/> into <paramref name="destination"/>;
        /// the task completes when the conversion has ended and the library's
        /// task is closed.
        /// </summary>
        /// <param name="source">The input file.</param>
        /// <param name="destination">The output file.</param>
        /// <param name="arguments">The argument document; null for the defaults.</param>
        /// <param name="progress">Receives each new percent, the last one 100 on success.</param>
        /// <param name="cancellationToken">Stops the conversion and closes its task.</param>
        /// <param name="overwrite">Whether an existing <paramref name="destination"/> may be replaced.</param>
        /// <param name="keepPartial">Whether a conversion that fails or is cancelled keeps its partial
        /// data as DESTINATION.partial.</param>
        /// <exception cref="TesselException">The library refused to start, or the conversion
        /// ended with a non-zero error code.</exception>
        /// <exception cref="OperationCanceledException">Cancelled before the conversion ended; the
        /// destination holds what it held before.</exception>
        /// <exception cref="System.IO.IOException"><paramref name="destination"/> exists and
        /// <paramref name="overwrite"/> is false.</exception>
        public static async Task ConvertAsync(string source, string destination, ConversionArguments arguments,
                                              [AllowNull] IProgress<double> progress = null,
                                              CancellationToken cancellationToken = default(CancellationToken),
                                              bool overwrite = false, bool keepPartial = false)
        {
            cancellationToken.ThrowIfCancellationRequested();
            using (ConversionTask task = StartConversion(source, destination, arguments, overwrite, keepPartial))
            {
                await task.WaitAsync(progress, cancellationToken).ConfigureAwait(false);
            }
        }

        /// <summary>
        /// Starts converting <paramref name="source"/> into <paramref name="destination"/>
        /// and returns the running task, which the caller disposes.
        /// </summary>
        /// <param name="source">The input file.</param>
        /// <param name="destination">The output file.</param>
        /// <param name="arguments">The argument document; null for the defaults.</param>
        /// <param name="overwrite">Whether an existing <paramref name="destination"/> may be replaced.</param>
        /// <param name="keepPartial">Whether a conversion that fails or is cancelled keeps its partial
        /// data as DESTINATION.partial.</param>
        /// <exception cref="TesselException">The library refused to start (100006: no
        /// converter factory, or the task could not be started).</exception>
        /// <exception cref="System.IO.IOException"><paramref name="destination"/> exists and
        /// <paramref name="overwrite"/> is false.</exception>
        public static ConversionTask StartConversion(string source, string destination,
                                                     [AllowNull] ConversionArguments arguments = null, bool overwrite = false,
                                                     bool keepPartial = false)
        {
            source = PathChecks.Absolute(source, nameof(source));
            destination = PathChecks.Absolute(destination, nameof(destination));
            FileStatus input = PathChecks.CheckInput(source, nameof(source));
            byte[] document = (arguments ?? new ConversionArguments()).ToNativeDocument();
            OutputClaim output = PathChecks.ClaimOutput(destination, nameof(destination), overwrite, keepPartial, input);
            string written = output.WriteName(destination);
            ulong id = 0;
            int result = CallReleasing(destination, output,
                () => NativeMethods.tessel_conv_raw(source, written, document, out id));
            if (result != ResultCodes.Ok)
                OutputReport.Release(destination, output);
            TesselException.ThrowUnlessOk(result, "tessel_conv_raw", source, destination);
            return new ConversionTask(id, source, destination, output);
        }

        /// <summary>
        /// Unites two inputs into <paramref name="output"/>, the first input's
        /// content first; blocks until the converter has finished.
        /// </summary>
        /// <param name="firstInput">The input whose content comes first.</param>
        /// <param name="secondInput">The input whose content follows.</param>
        /// <param name="output">The output file.</param>
        /// <param name="overwrite">Whether an existing <paramref name="output"/> may be replaced.</param>
        /// <param name="keepPartial">Whether a uniting that fails keeps its partial data as OUTPUT.partial.</param>
        /// <exception cref="TesselException">The library's result was not 0 (-7 no converter
        /// factory, -8 the converter refused the output, -9 it failed while writing), or the
        /// output was removed or replaced during the job.</exception>
        /// <exception cref="System.IO.IOException"><paramref name="output"/> exists and
        /// <paramref name="overwrite"/> is false.</exception>
        public static void Unite(string firstInput, string secondInput, string output, bool overwrite = false,
                                 bool keepPartial = false)
        {
            firstInput = PathChecks.Absolute(firstInput, nameof(firstInput));
            secondInput = PathChecks.Absolute(secondInput, nameof(secondInput));
            output = PathChecks.Absolute(output, nameof(output));
            FileStatus first = PathChecks.CheckInput(firstInput, nameof(firstInput));
            FileStatus second = PathChecks.CheckInput(secondInput, nameof(secondInput));
            OutputClaim claim = PathChecks.ClaimOutput(output, nameof(output), overwrite, keepPartial, first, second);
            string written = claim.WriteName(output);
            int result = CallReleasing(output, claim,
                () => NativeMethods.tessel_uniteStreams(firstInput, secondInput, written));
            if (result != ResultCodes.Ok)
                throw TesselException.ForFailedJob(result, "tessel_uniteStreams", OutputReport.Left(output, claim),
                                                   firstInput, secondInput, output);
            var problem = OutputReport.Commit(output, claim);
            if (problem != null)
                throw new TesselException(ResultCodes.Failed, "tessel_uniteStreams", new[] { firstInput, secondInput, output },
                                          "uniting '" + firstInput + "' and '" + secondInput + "' into '" + output +
                                          "' failed: " + problem);
        }

        /// <summary>
        /// For tests: runs just before a conversion's or a uniting's call into
        /// the library, after every check, with the job's output path.
        /// </summary>
        [AllowNull]
        [MaybeNull]
        internal static Action<string> JobStarting;

        // The library's call of a job; should it throw (no library, say), the
        // output created for the job is removed again.
        private static int CallReleasing(string path, OutputClaim output, Func<int> call)
        {
            try
            {
                JobStarting?.Invoke(path);
                return NativeMethods.Call(call);
            }
            catch (Exception)
            {
                OutputReport.Release(path, output);
                throw;
            }
        }

        /// <summary>
        /// <see cref="Unite"/> on a thread of its own; the task completes when the
        /// converter has finished. A uniting cannot be stopped once it has begun.
        /// </summary>
        public static Task UniteAsync(string firstInput, string secondInput, string output, bool overwrite = false,
                                      bool keepPartial = false)
        {
            // Absolute here, against the working folder of the call.
            firstInput = PathChecks.Absolute(firstInput, nameof(firstInput));
            secondInput = PathChecks.Absolute(secondInput, nameof(secondInput));
            output = PathChecks.Absolute(output, nameof(output));
            return Task.Factory.StartNew(() => Unite(firstInput, secondInput, output, overwrite, keepPartial),
                                         CancellationToken.None, TaskCreationOptions.LongRunning, TaskScheduler.Default);
        }

        /// <summary>The converter's saveFrameRaw.</summary>
        /// <exception cref="TesselException">The converter's result was not 0.</exception>
        public static void SaveFrame(int streamIndex, int frameNumber, double timeSeconds)
        {
            int result = NativeMethods.Call(() => NativeMethods.tessel_saveFrameRaw(streamIndex, frameNumber, timeSeconds));
            TesselException.ThrowUnlessOk(result, "tessel_saveFrameRaw");
        }

        /// <summary>The converter's audioConvRaw: converts an audio file synchronously.</summary>
        /// <param name="source">The input file.</param>
        /// <param name="destination">The output file.</param>
        /// <param name="sampleRate">Passed to the converter unchanged.</param>
        /// <param name="channels">Passed to the converter unchanged.</param>
        /// <param name="overwrite">Whether an existing <paramref name="destination"/> may be replaced.</param>
        /// <exception cref="TesselException">The converter's result was not 0.</exception>
        /// <exception cref="System.IO.IOException"><paramref name="destination"/> exists and
        /// <paramref name="overwrite"/> is false.</exception>
        public static void AudioConvert(string source, string destination, int sampleRate, int channels,
                                        bool overwrite = false)
        {
            source = PathChecks.Absolute(source, nameof(source), true);
            destination = PathChecks.Absolute(destination, nameof(destination), true);
            FileStatus input = PathChecks.CheckInput(source, nameof(source), true);
            PathChecks.CheckOutput(destination, nameof(destination), overwrite, true, input);
            int result = NativeMethods.Call(
                () => NativeMethods.tessel_audioConvRaw(source, destination, sampleRate, channels));
            TesselException.ThrowUnlessOk(result, "tessel_audioConvRaw", source, destination);
        }

        /// <summary>
        /// The converter (libtessel.so) and logging service (libplinth.so) the
        /// library runs with, by path, and whether the converter is our
        /// stand-in, which copies bytes and converts nothing. Loads the library
        /// if it is not loaded yet.
        /// </summary>
        /// <exception cref="DllNotFoundException">The library cannot be loaded.</exception>
        public static ConverterInfo Converter
        {
            get
            {
                // The library loaded (its entry points bound) without a call into it: no
                // call, so nothing for the library to log.
                NativeMethods.Load();
                return LoadedLibraries.Converter();
            }
        }
    }
}
