using System;
using System.Runtime.InteropServices;

namespace Tessel.Duvu
{
    /// <summary>
    /// What the C library says of a file name, on Linux: <c>statx</c>, whose
    /// record has one layout on every architecture, and <c>access</c>. Names
    /// go as the library's bytes (<see cref="FileNames.LibraryBytes"/>);
    /// nothing is opened, so a FIFO or a device never blocks a check.
    /// </summary>
    internal static class UnixFiles
    {
        internal const int ReadOk = 4;
        internal const int WriteOk = 2;
        internal const int SearchOk = 1;

        private const int AtCurrentDirectory = -100;
        private const uint BasicStats = 0x7FF;
        private const int RecordSize = 256;

        private const int FileTypeMask = 0xF000;
        private const int RegularFile = 0x8000;
        private const int Directory = 0x4000;

        internal const int NoEntry = 2;
        internal const int NotADirectory = 20;
        internal const int AccessDenied = 13;

        [DllImport("libc", EntryPoint = "statx", SetLastError = true)]
        private static extern int statx(int directory, byte[] path, int flags, uint mask, byte[] record);

        [DllImport("libc", EntryPoint = "access", SetLastError = true)]
        private static extern int access(byte[] path, int mode);

        [DllImport("libc", EntryPoint = "open", SetLastError = true)]
        private static extern int open(byte[] path, int flags, uint mode);

        [DllImport("libc", EntryPoint = "close", SetLastError = true)]
        private static extern int close(int descriptor);

        [DllImport("libc", EntryPoint = "unlink", SetLastError = true)]
        private static extern int unlink(byte[] path);

        [DllImport("libc", EntryPoint = "rename", SetLastError = true)]
        private static extern int rename(byte[] from, byte[] to);

        [DllImport("libc", EntryPoint = "link", SetLastError = true)]
        private static extern int link(byte[] from, byte[] to);

        [DllImport("libc", EntryPoint = "chmod", SetLastError = true)]
        private static extern int chmod(byte[] path, uint mode);

        private const int SymlinkNoFollow = 0x100;

        internal const int Exists = 17;

        // O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, the same on
        // every Linux architecture; O_NOFOLLOW is not (and O_EXCL with
        // O_CREAT already refuses a symbolic link at the name).
        private const int CreateFlags = 0x1 | 0x40 | 0x80 | 0x800 | 0x80000;
        private const int EmptyPath = 0x1000;

        private static int NoFollow
        {
            get
            {
                switch (RuntimeInformation.ProcessArchitecture)
                {
                    case Architecture.X64:
                    case Architecture.X86:
                        return 0x20000;
                    case Architecture.Arm64:
                    case Architecture.Arm:
                        return 0x8000;
                    default:
                        return 0;
                }
            }
        }

        /// <summary>
        /// Creates <paramref name="name"/>, empty, only if nothing (no file, no
        /// link, no FIFO) is there yet, and returns what it made; or the
        /// system's error code in <paramref name="error"/>. Never waits on a FIFO.
        /// </summary>
        internal static FileStatus Create(byte[] name, out int error)
        {
            int descriptor = open(name, CreateFlags | NoFollow, 0x1B6 /* 0666 */);
            if (descriptor < 0)
            {
                error = Marshal.GetLastWin32Error();
                return FileStatus.Missing;
            }
            try
            {
                error = 0;
                var record = new byte[2 * RecordSize];
                if (statx(descriptor, new byte[1], EmptyPath, BasicStats, record) != 0)
                {
                    error = Marshal.GetLastWin32Error();
                    return FileStatus.Failed(error);
                }
                return StatusOf(record);
            }
            finally
            {
                close(descriptor);
            }
        }

        /// <summary>Removes the name <paramref name="name"/>; false when it could not.</summary>
        internal static bool Remove(byte[] name)
        {
            return unlink(name) == 0;
        }

        /// <summary>Renames <paramref name="from"/> onto <paramref name="to"/> in one step, replacing
        /// what is there (a link replaced, not followed); the system's error code, or 0.</summary>
        internal static int Rename(byte[] from, byte[] to)
        {
            return rename(from, to) == 0 ? 0 : Marshal.GetLastWin32Error();
        }

        /// <summary>Renames <paramref name="from"/> to <paramref name="to"/> only while nothing is at
        /// <paramref name="to"/>; false otherwise.</summary>
        internal static bool RenameIfFree(byte[] from, byte[] to)
        {
            if (link(from, to) != 0)
                return false;
            unlink(from);
            return true;
        }

        /// <summary>Gives <paramref name="name"/> the permission bits <paramref name="mode"/>.</summary>
        internal static void SetMode(byte[] name, uint mode)
        {
            chmod(name, mode & 0xFFF);
        }

        /// <summary>What is at <paramref name="name"/> itself, a symbolic link not followed.</summary>
        internal static FileStatus LinkStatus(byte[] name)
        {
            return Status(name, SymlinkNoFollow);
        }

        /// <summary>What is at <paramref name="name"/>, symbolic links followed.</summary>
        internal static FileStatus Status(byte[] name)
        {
            return Status(name, 0);
        }

        private static FileStatus Status(byte[] name, int flags)
        {
            // Larger than the record, should a kernel ever write more.
            var record = new byte[2 * RecordSize];
            int result;
            try
            {
                result = statx(AtCurrentDirectory, name, flags, BasicStats, record);
            }
            catch (EntryPointNotFoundException e)
            {
                throw new PlatformNotSupportedException(
                    "the binding checks files with statx, which this C library lacks (glibc 2.28 or later has it)", e);
            }
            if (result != 0)
            {
                int error = Marshal.GetLastWin32Error();
                return error == NoEntry || error == NotADirectory ? FileStatus.Missing : FileStatus.Failed(error);
            }
            return StatusOf(record);
        }

        private static FileStatus StatusOf(byte[] record)
        {
            int mode = BitConverter.ToUInt16(record, 28);
            FileKind kind = (mode & FileTypeMask) == RegularFile ? FileKind.Regular
                          : (mode & FileTypeMask) == Directory ? FileKind.Folder
                          : FileKind.Other;
            ulong device = ((ulong)BitConverter.ToUInt32(record, 136) << 32) | BitConverter.ToUInt32(record, 140);
            var status = new FileStatus(kind, device, BitConverter.ToUInt64(record, 32), BitConverter.ToInt64(record, 40),
                                        BitConverter.ToInt64(record, 112), BitConverter.ToUInt32(record, 120));
            status.Mode = (uint)mode;
            return status;
        }

        /// <summary>Whether the process may use <paramref name="name"/> as <paramref name="mode"/> says.</summary>
        internal static bool Allows(byte[] name, int mode)
        {
            return access(name, mode) == 0;
        }
    }
}
