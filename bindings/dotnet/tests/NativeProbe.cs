using System.Runtime.InteropServices;

namespace Tessel.Duvu.Tests
{
    /// <summary>Asks the library directly whether it still knows a task id, or closes one.</summary>
    internal static class NativeProbe
    {
        [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tessel_conv_getProgress_raw(ulong taskID, out double progress, out int errorCode);

        [DllImport("tessel-duvu", CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        private static extern int tessel_conv_close_raw(ulong taskID);

        /// <summary>Closes a task by its id; the library's result.</summary>
        internal static int Close(ulong taskId)
        {
            return tessel_conv_close_raw(taskId);
        }

        internal static bool IsRegistered(ulong taskId)
        {
            double progress;
            int errorCode;
            return tessel_conv_getProgress_raw(taskId, out progress, out errorCode) == 0;
        }
    }
}
