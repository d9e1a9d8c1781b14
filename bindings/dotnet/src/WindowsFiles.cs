using System;
using System.IO;
using System.Runtime.InteropServices;
using Microsoft.Win32.SafeHandles;

namespace Tessel.Duvu
{
    /// <summary>
    /// What Windows says of a file: its kind and size from the runtime, its
    /// identity (volume serial number and file index) from
    /// <c>GetFileInformationByHandle</c> on a handle opened for no access.
    /// </summary>
    internal static class WindowsFiles
    {
        private const uint ShareAll = 0x1 | 0x2 | 0x4;
        private const uint OpenExisting = 3;
        private const uint BackupSemantics = 0x02000000;

        // BY_HANDLE_FILE_INFORMATION: its FILETIMEs are two DWORDs, aligned to
        // 4 bytes, so no padding goes before the first of them.
        [StructLayout(LayoutKind.Sequential, Pack = 4)]
        private struct FileInformation
        {
            internal uint Attributes;
            internal long CreationTime;
            internal long LastAccessTime;
            internal long LastWriteTime;
            internal uint VolumeSerialNumber;
            internal uint SizeHigh;
            internal uint SizeLow;
            internal uint NumberOfLinks;
            internal uint IndexHigh;
            internal uint IndexLow;
        }

        [DllImport("kernel32.dll", EntryPoint = "CreateFileW", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern SafeFileHandle CreateFile(string name, uint access, uint share, IntPtr security,
                                                        uint disposition, uint flags, IntPtr template);

        [DllImport("kernel32.dll", EntryPoint = "MoveFileExW", CharSet = CharSet.Unicode, SetLastError = true)]
        private static extern bool MoveFileEx(string from, string to, uint flags);

        private const uint MoveReplaceExisting = 0x1;
        private const uint MoveWriteThrough = 0x8;

        /// <summary>Renames <paramref name="from"/> onto <paramref name="to"/> in one step
        /// (MoveFileExW), replacing what is there; the system's error code, or 0.</summary>
        internal static int Rename(string from, string to)
        {
            return MoveFileEx(from, to, MoveReplaceExisting | MoveWriteThrough) ? 0 : Marshal.GetLastWin32Error();
        }

        /// <summary>Renames <paramref name="from"/> to <paramref name="to"/> only while nothing is there.</summary>
        internal static bool RenameIfFree(string from, string to)
        {
            return MoveFileEx(from, to, MoveWriteThrough);
        }

        [DllImport("kernel32.dll", EntryPoint = "GetFileInformationByHandle", SetLastError = true)]
        private static extern bool GetFileInformationByHandle(SafeFileHandle file, out FileInformation information);

        /// <summary>
        /// Whether <paramref name="path"/> is in the device namespace (\\.\pipe\x,
        /// \\.\COM1): no file, told by the name alone, as opening a named pipe
        /// connects to it.
        /// </summary>
        internal static bool IsDeviceName(string path)
        {
            return path.Length > 3 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
                   path[2] == '.' && (path[3] == '\\' || path[3] == '/');
        }

        /// <summary>What is at <paramref name="path"/>.</summary>
        internal static FileStatus Status(string path)
        {
            if (IsDeviceName(path))
                return new FileStatus(FileKind.Other, 0, 0, 0, 0, 0);
            if (System.IO.Directory.Exists(path))
                return new FileStatus(FileKind.Folder, 0, 0, 0, 0, 0);
            if (!File.Exists(path))
                return FileStatus.Missing;
            using (SafeFileHandle handle = CreateFile(path, 0, ShareAll, IntPtr.Zero, OpenExisting, BackupSemantics,
                                                      IntPtr.Zero))
            {
                return StatusOf(handle);
            }
        }

        internal const int Exists = 80;
        private const int AlreadyExists = 183;
        private const int AccessDenied = 5;

        /// <summary>
        /// Creates <paramref name="path"/>, empty, only if nothing is there yet
        /// (CreateFileW with CREATE_NEW), and returns what it made; or the
        /// system's error code in <paramref name="error"/> (<see cref="Exists"/>
        /// when something was there).
        /// </summary>
        internal static FileStatus Create(string path, out int error)
        {
            if (IsDeviceName(path))
            {
                error = Exists;
                return FileStatus.Missing;
            }
            try
            {
                using (var stream = new FileStream(path, FileMode.CreateNew, FileAccess.Write,
                                                   FileShare.ReadWrite | FileShare.Delete))
                {
                    error = 0;
                    return StatusOf(stream.SafeFileHandle);
                }
            }
            catch (UnauthorizedAccessException)
            {
                error = AccessDenied;
            }
            catch (IOException e)
            {
                error = e.HResult & 0xFFFF;
                if (error == AlreadyExists)
                    error = Exists;
            }
            return FileStatus.Missing;
        }

        private static FileStatus StatusOf(SafeFileHandle handle)
        {
            FileInformation information;
            if (handle.IsInvalid || !GetFileInformationByHandle(handle, out information))
                return FileStatus.Failed(Marshal.GetLastWin32Error());
            ulong index = ((ulong)information.IndexHigh << 32) | information.IndexLow;
            long size = (long)(((ulong)information.SizeHigh << 32) | information.SizeLow);
            return new FileStatus(FileKind.Regular, information.VolumeSerialNumber, index, size,
                                  information.LastWriteTime, 0);
        }
    }
}
