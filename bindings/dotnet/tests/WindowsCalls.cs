using System;
using System.IO;
using System.IO.Pipes;
using System.Runtime.InteropServices;

namespace Tessel.Duvu.Tests
{
    /// <summary>
    /// The Windows forms of what <see cref="UnixCalls"/> makes: hard and
    /// symbolic links, and a named pipe where Linux has a FIFO.
    /// </summary>
    internal static class WindowsCalls
    {
        private const int SymbolicLinkAllowUnprivileged = 0x2;

        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        [DllImport("kernel32.dll", EntryPoint = "CreateHardLinkW", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern bool CreateHardLink(string name, string existing, IntPtr security);

        [DllImport("kernel32.dll", EntryPoint = "CreateSymbolicLinkW", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern bool CreateSymbolicLink(string name, string target, int flags);

        internal static void HardLink(string existing, string name)
        {
            if (!CreateHardLink(name, existing, IntPtr.Zero))
                throw new Exception("CreateHardLinkW " + name + " failed with error " + Marshal.GetLastWin32Error());
        }

        /// <summary>
        /// Makes a symbolic link; false where this Windows makes none (it takes
        /// a privilege or developer mode; wine reports success and makes none).
        /// </summary>
        internal static bool SymbolicLink(string target, string name)
        {
            if (!CreateSymbolicLink(name, target, SymbolicLinkAllowUnprivileged))
                return false;
            return File.Exists(name) && (File.GetAttributes(name) & FileAttributes.ReparsePoint) != 0;
        }

        /// <summary>A named pipe this process serves, waiting for a client from the start.</summary>
        internal sealed class Pipe : IDisposable
        {
            private readonly NamedPipeServerStream server;
            private readonly IAsyncResult connection;

            internal Pipe(string name)
            {
                Path = @"\\.\pipe\" + name;
                server = new NamedPipeServerStream(name, PipeDirection.InOut, 1, PipeTransmissionMode.Byte,
                                                   PipeOptions.Asynchronous);
                connection = server.BeginWaitForConnection(null, null);
            }

            internal string Path { get; }

            /// <summary>Whether a client has opened the pipe.</summary>
            internal bool Opened
            {
                get { return connection.IsCompleted; }
            }

            public void Dispose()
            {
                server.Dispose();
            }
        }
    }
}
