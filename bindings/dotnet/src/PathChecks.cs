using System;
using System.Diagnostics.CodeAnalysis;
using System.IO;

namespace Tessel.Duvu
{
    /// <summary>
    /// The checks made before a path goes to the library, so that a mistake
    /// is one exception naming the file and the reason rather than an error
    /// code from the converter: each input exists, is a regular file and can
    /// be read; the output's folder exists, the output is no folder and no
    /// input (compared as files, so also through a hard or symbolic link), it
    /// does not exist yet unless replacing it was allowed, and it can be
    /// written. Without replacing, the output is created here, exclusively,
    /// before the library is called. On Linux the checks look at the very name
    /// the library opens and open nothing, so a FIFO or a device never blocks
    /// them.
    /// </summary>
    internal static class PathChecks
    {
        /// <summary>
        /// Checks an input and returns what it is. <paramref name="converterDecodes"/>
        /// is for the pass-through call, whose paths the converter, not the
        /// library, turns into file names.
        /// </summary>
        internal static FileStatus CheckInput(string path, string parameter, bool converterDecodes = false)
        {
            CheckText(path, parameter, converterDecodes);
            FileStatus status = FileStatus.Of(path);
            ThrowIfUnknown(status, path);
            if (status.Kind == FileKind.Folder)
                throw new IOException(path + ": is a folder, not a file");
            if (status.Kind == FileKind.Missing)
                throw new FileNotFoundException(path + ": no such file", path);
            if (status.Kind == FileKind.Other)
                throw new IOException(path + ": is not a regular file");
            if (!CanRead(path))
                throw new UnauthorizedAccessException(path + ": cannot be read (permission denied)");
            return status;
        }

        /// <summary>
        /// Checks the output; it must not be one of <paramref name="inputs"/>, and
        /// must not exist yet unless <paramref name="overwrite"/>.
        /// </summary>
        internal static void CheckOutput(string path, string parameter, bool overwrite, bool converterDecodes,
                                         params FileStatus[] inputs)
        {
            CheckText(path, parameter, converterDecodes);
            string fullPath = Path.GetFullPath(path);
            FileStatus status = FileStatus.Of(fullPath);
            ThrowIfUnknown(status, path);
            if (status.Kind == FileKind.Folder)
                throw new IOException(path + ": is a folder, not a file");
            // On Windows, a device or a pipe is refused by its name: writing
            // to one would connect to it.
            if (status.Kind == FileKind.Other && FileStatus.IsWindows)
                throw new IOException(path + ": is not a regular file");
            var folder = Path.GetDirectoryName(fullPath);
            if (!string.IsNullOrEmpty(folder) && FileStatus.Of(folder).Kind != FileKind.Folder)
                throw new DirectoryNotFoundException(path + ": the folder " + folder + " does not exist");
            foreach (FileStatus input in inputs)
            {
                if (status.IsSameFileAs(input))
                    throw new ArgumentException(path + ": is also an input; the output would overwrite it", parameter);
            }
            // A dangling link is something at the name too: the converter
            // would create the file it names.
            if (!overwrite && (status.Exists || FileStatus.OfName(fullPath).Exists))
                throw Exists(path);
            if (!CanWrite(fullPath, folder, status.Exists))
            {
                string what = status.Exists ? "" : "its folder ";
                throw new UnauthorizedAccessException(path + ": " + what + "cannot be written (permission denied)");
            }
        }

        /// <summary>
        /// Makes the output ready for a job. Without <paramref name="overwrite"/>
        /// it is created, empty and exclusively: one step that fails if anything
        /// (a file, a folder, a FIFO, a symbolic link) is at the name, and that
        /// also answers whether the folder exists and can be written; a failure
        /// is then named by the checks of <see cref="CheckOutput"/>. With
        /// <paramref name="overwrite"/> the output is checked as it is.
        /// </summary>
        internal static OutputClaim ClaimOutput(string path, string parameter, bool overwrite, bool keepPartial,
                                                params FileStatus[] inputs)
        {
            OutputClaim claim;
            if (overwrite)
            {
                CheckOutput(path, parameter, true, false, inputs);
                FileStatus before = FileStatus.Of(path);
                claim = new OutputClaim(before, false, keepPartial);
                // A FIFO or a device is the converter's to write as it is: no
                // file may take its place.
                if (before.Kind == FileKind.Other)
                    return claim;
            }
            else
            {
                CheckText(path, parameter, false);
                int error;
                FileStatus created = FileStatus.Create(path, out error);
                if (error != 0)
                {
                    CheckOutput(path, parameter, true, false, inputs);
                    if (error == FileStatus.ExistsError)
                        throw Exists(path);
                    throw new IOException(path + ": cannot be created (system error " + error + ")");
                }
                claim = new OutputClaim(created, true, keepPartial);
            }
            OutputReport.CreateTemporary(path, claim);
            return claim;
        }

        /// <summary>
        /// <paramref name="path"/> checked as text and made absolute against the
        /// working folder of the call, once: the checks, the create and the
        /// library all name the file this folder holds now, whatever the
        /// folder is later.
        /// </summary>
        internal static string Absolute(string path, string parameter, bool converterDecodes = false)
        {
            CheckText(path, parameter, converterDecodes);
            return Path.GetFullPath(path);
        }

        private static IOException Exists(string path)
        {
            return new IOException(path + ": already exists (pass overwrite: true to replace it)");
        }

        private static void ThrowIfUnknown(FileStatus status, string path)
        {
            if (status.Error == UnixFiles.AccessDenied && !FileStatus.IsWindows)
                throw new UnauthorizedAccessException(path + ": cannot be reached (permission denied)");
            if (status.Error != 0)
                throw new IOException(path + ": cannot be looked at (system error " + status.Error + ")");
        }

        private static bool CanRead(string path)
        {
            if (!FileStatus.IsWindows)
                return UnixFiles.Allows(FileNames.LibraryBytes(path), UnixFiles.ReadOk);
            try
            {
                using (new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete))
                {
                }
                return true;
            }
            catch (UnauthorizedAccessException)
            {
                return false;
            }
        }

        // Whether the output can be written, without changing anything: an
        // existing file is neither truncated nor moved. On Windows, a new
        // file is opened and removed again at once.
        private static bool CanWrite(string fullPath, [AllowNull] string folder, bool exists)
        {
            if (!FileStatus.IsWindows)
            {
                return exists
                    ? UnixFiles.Allows(FileNames.LibraryBytes(fullPath), UnixFiles.WriteOk)
                    : UnixFiles.Allows(FileNames.LibraryBytes(folder == null || folder.Length == 0 ? "." : folder),
                                       UnixFiles.WriteOk | UnixFiles.SearchOk);
            }
            try
            {
                var mode = exists ? FileMode.Open : FileMode.CreateNew;
                var options = exists ? FileOptions.None : FileOptions.DeleteOnClose;
                using (new FileStream(fullPath, mode, FileAccess.Write, FileShare.ReadWrite | FileShare.Delete, 1, options))
                {
                }
                return true;
            }
            catch (UnauthorizedAccessException)
            {
                return false;
            }
        }

        private static void CheckText(string path, string parameter, bool converterDecodes)
        {
            if (path == null)
                throw new ArgumentNullException(parameter, "the " + parameter + " path is null");
            if (path.Length == 0)
                throw new ArgumentException("the " + parameter + " path is empty", parameter);
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("the path holds a NUL character: " + path.Replace("\0", "\\0"), parameter);
            char unpaired = FileNames.UnpairedSurrogate(path);
            if (unpaired == '\0')
                return;
            string unit = "U+" + ((int)unpaired).ToString("X4");
            if (char.IsHighSurrogate(unpaired))
                throw new ArgumentException(path + ": holds an unpaired high surrogate (" + unit + "), which names no file",
                                            parameter);
            if (converterDecodes)
                throw new ArgumentException(path + ": holds an unpaired surrogate (" + unit + "); the converter decodes " +
                                            "this path itself, so the file it names cannot be checked", parameter);
            if (FileStatus.IsWindows)
                throw new ArgumentException(path + ": holds an unpaired surrogate (" + unit + "); the file the library " +
                                            "names by it cannot be checked on Windows", parameter);
        }
    }
}
