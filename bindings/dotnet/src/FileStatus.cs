using System;

namespace Tessel.Duvu
{
    /// <summary>What a path names: nothing, a folder, a regular file, or another kind of file.</summary>
    internal enum FileKind
    {
        Missing,
        Folder,
        Regular,
        Other,
    }

    /// <summary>
    /// What is at a path at one moment: its kind, its identity (device and
    /// inode on Linux, volume and file index on Windows), size and change
    /// time; or the system's error code where it could not be looked at.
    /// </summary>
    internal struct FileStatus
    {
        internal static readonly FileStatus Missing = default(FileStatus);

        internal FileStatus(FileKind kind, ulong device, ulong inode, long size, long modifiedSeconds,
                            uint modifiedNanoseconds)
        {
            Kind = kind;
            Device = device;
            Inode = inode;
            Size = size;
            ModifiedSeconds = modifiedSeconds;
            ModifiedNanoseconds = modifiedNanoseconds;
            Error = 0;
            Mode = 0;
        }

        internal FileKind Kind { get; private set; }

        /// <summary>The system's error code when the path could not be looked at, else 0.</summary>
        internal int Error { get; private set; }

        internal ulong Device { get; }

        internal ulong Inode { get; }

        internal long Size { get; }

        internal long ModifiedSeconds { get; }

        internal uint ModifiedNanoseconds { get; }

        /// <summary>The file's type and permission bits where the system tells them (Linux), else 0.</summary>
        internal uint Mode { get; set; }

        internal bool Exists
        {
            get { return Kind != FileKind.Missing; }
        }

        internal static FileStatus Failed(int error)
        {
            return new FileStatus { Kind = FileKind.Missing, Error = error };
        }

        /// <summary>What is at <paramref name="path"/> now, looked at by the name the library opens.</summary>
        internal static FileStatus Of(string path)
        {
            return IsWindows
                ? WindowsFiles.Status(path)
                : UnixFiles.Status(FileNames.LibraryBytes(path));
        }

        /// <summary>What is at the name <paramref name="path"/> itself, a symbolic link not followed
        /// (on Windows as <see cref="Of"/>).</summary>
        internal static FileStatus OfName(string path)
        {
            return IsWindows
                ? WindowsFiles.Status(path)
                : UnixFiles.LinkStatus(FileNames.LibraryBytes(path));
        }

        /// <summary>Renames <paramref name="from"/> onto <paramref name="to"/>, replacing what is there;
        /// the system's error code, or 0.</summary>
        internal static int Rename(string from, string to)
        {
            return IsWindows
                ? WindowsFiles.Rename(from, to)
                : UnixFiles.Rename(FileNames.LibraryBytes(from), FileNames.LibraryBytes(to));
        }

        /// <summary>Renames <paramref name="from"/> to <paramref name="to"/> only while nothing is there.</summary>
        internal static bool RenameIfFree(string from, string to)
        {
            return IsWindows
                ? WindowsFiles.RenameIfFree(from, to)
                : UnixFiles.RenameIfFree(FileNames.LibraryBytes(from), FileNames.LibraryBytes(to));
        }

        /// <summary>Gives <paramref name="path"/> the permissions of <paramref name="like"/> (Linux only).</summary>
        internal static void CopyMode(FileStatus like, string path)
        {
            if (!IsWindows && like.Kind == FileKind.Regular && like.Mode != 0)
                UnixFiles.SetMode(FileNames.LibraryBytes(path), like.Mode);
        }

        /// <summary>
        /// Creates <paramref name="path"/>, empty and exclusively: fails with
        /// <paramref name="error"/> <see cref="ExistsError"/> if anything is at the
        /// name, a symbolic link included. Returns what it made.
        /// </summary>
        internal static FileStatus Create(string path, out int error)
        {
            return IsWindows
                ? WindowsFiles.Create(path, out error)
                : UnixFiles.Create(FileNames.LibraryBytes(path), out error);
        }

        /// <summary>The error of <see cref="Create"/> when something is at the name.</summary>
        internal static int ExistsError
        {
            get { return IsWindows ? WindowsFiles.Exists : UnixFiles.Exists; }
        }

        /// <summary>Removes the file at <paramref name="path"/>, if it can.</summary>
        internal static void Remove(string path)
        {
            if (!IsWindows)
            {
                UnixFiles.Remove(FileNames.LibraryBytes(path));
                return;
            }
            try
            {
                System.IO.File.Delete(path);
            }
            catch (System.IO.IOException)
            {
            }
            catch (UnauthorizedAccessException)
            {
            }
        }

        internal static bool IsWindows
        {
            get { return Environment.OSVersion.Platform == PlatformID.Win32NT; }
        }

        /// <summary>Whether both name one existing file.</summary>
        internal bool IsSameFileAs(FileStatus other)
        {
            return Exists && other.Exists && Device == other.Device && Inode == other.Inode;
        }

        /// <summary>Whether this is the same file as <paramref name="before"/>, with its size and change time.</summary>
        internal bool IsUnchangedSince(FileStatus before)
        {
            return IsSameFileAs(before) && Size == before.Size && ModifiedSeconds == before.ModifiedSeconds &&
                   ModifiedNanoseconds == before.ModifiedNanoseconds;
        }
    }
}
