using System.Runtime.InteropServices;

namespace Tessel.Duvu.Tests
{
    /// <summary>Asks the library directly whether it still knows a task id.</summary>
    internal static class NativeProbe
    {
        [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tessel_conv_getProgress_raw(ulong taskID, out double progress, out int errorCode);

        internal static bool IsRegistered(ulong taskId)
        {
            double progress;
            int errorCode;
            return tessel_conv_getProgress_raw(taskId, out progress, out errorCode) == 0;
        }
    }
}
