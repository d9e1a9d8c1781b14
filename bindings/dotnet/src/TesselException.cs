using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;

namespace Tessel.Duvu
{
    /// <summary>
    /// A failure the library reported: a result code other than 0, or the
    /// non-zero error code a conversion task ended with.
    /// </summary>
    public class TesselException : Exception
    {
        internal TesselException(int code, string entryPoint, IList<string> paths, string message)
            : base(message)
        {
            Code = code;
            EntryPoint = entryPoint;
            Paths = new ReadOnlyCollection<string>(paths);
        }

        /// <summary>The numeric result or error code (see <see cref="ResultCodes"/>).</summary>
        public int Code { get; }

        /// <summary>The name of the C function that reported the failure, e.g. "tessel_conv_raw".</summary>
        public string EntryPoint { get; }

        /// <summary>The paths the failing call was given, in the order of its parameters.</summary>
        public IReadOnlyList<string> Paths { get; }

        /// <summary>The exception for a result other than 0 of <paramref name="entryPoint"/>.</summary>
        internal static TesselException ForResult(int code, string entryPoint, params string[] paths)
        {
            string subject = paths.Length == 0 ? "" : " for '" + string.Join("', '", paths) + "'";
            return new TesselException(code, entryPoint, paths,
                entryPoint + " failed with code " + code + " (" + ResultCodes.Describe(entryPoint, code) + ")" + subject);
        }

        /// <summary>
        /// The exception for a result other than 0 of a job that writes an
        /// output, saying what it left there (<see cref="OutputReport.Left"/>).
        /// </summary>
        internal static TesselException ForFailedJob(int code, string entryPoint, string outputLeft, params string[] paths)
        {
            TesselException plain = ForResult(code, entryPoint, paths);
            return new TesselException(code, entryPoint, paths, plain.Message + "; " + outputLeft);
        }

        /// <summary>Throws unless <paramref name="code"/> is 0.</summary>
        internal static void ThrowUnlessOk(int code, string entryPoint, params string[] paths)
        {
            if (code != ResultCodes.Ok)
                throw ForResult(code, entryPoint, paths);
        }
    }
}
