using System;
using System.IO;

namespace Tessel.Duvu
{
    /// <summary>
    /// The checks made before a path goes to the library, so that a mistake
    /// is one exception naming the file and the reason rather than an error
    /// code from the converter: each input exists, is a file and can be read;
    /// the output's folder exists, the output is no folder and no input, it
    /// does not exist yet unless replacing it was allowed, and it can be written.
    /// </summary>
    internal static class PathChecks
    {
        internal static void CheckInput(string path, string parameter)
        {
            CheckText(path, parameter);
            if (Directory.Exists(path))
                throw new IOException(path + ": is a folder, not a file");
            if (!File.Exists(path))
                throw new FileNotFoundException(path + ": no such file", path);
            try
            {
                using (new FileStream(path, FileMode.Open, FileAccess.Read, FileShare.ReadWrite | FileShare.Delete))
                {
                }
            }
            catch (UnauthorizedAccessException e)
            {
                throw new UnauthorizedAccessException(path + ": cannot be read (permission denied)", e);
            }
        }

        /// <summary>
        /// Checks the output; it must not be one of <paramref name="inputs"/>, and
        /// must not exist yet unless <paramref name="overwrite"/>.
        /// </summary>
        internal static void CheckOutput(string path, string parameter, bool overwrite, params string[] inputs)
        {
            CheckText(path, parameter);
            string fullPath = Path.GetFullPath(path);
            if (Directory.Exists(fullPath))
                throw new IOException(path + ": is a folder, not a file");
            var folder = Path.GetDirectoryName(fullPath);
            if (!string.IsNullOrEmpty(folder) && !Directory.Exists(folder))
                throw new DirectoryNotFoundException(path + ": the folder " + folder + " does not exist");
            foreach (string input in inputs)
            {
                if (string.Equals(Path.GetFullPath(input), fullPath, StringComparison.Ordinal))
                    throw new ArgumentException(path + ": is also an input; the output would overwrite it", parameter);
            }
            if (!overwrite && File.Exists(fullPath))
                throw new IOException(path + ": already exists (pass overwrite: true to replace it)");
            CheckWritable(path, fullPath);
        }

        // Opens the output for writing without changing it: an existing file
        // is neither truncated nor moved; a new one is removed again at once.
        private static void CheckWritable(string path, string fullPath)
        {
            bool exists = File.Exists(fullPath);
            try
            {
                var mode = exists ? FileMode.Open : FileMode.CreateNew;
                var options = exists ? FileOptions.None : FileOptions.DeleteOnClose;
                using (new FileStream(fullPath, mode, FileAccess.Write, FileShare.ReadWrite | FileShare.Delete, 1, options))
                {
                }
            }
            catch (UnauthorizedAccessException e)
            {
                string what = exists ? "" : "its folder ";
                throw new UnauthorizedAccessException(path + ": " + what + "cannot be written (permission denied)", e);
            }
        }

        private static void CheckText(string path, string parameter)
        {
            if (path == null)
                throw new ArgumentNullException(parameter, "the " + parameter + " path is null");
            if (path.Length == 0)
                throw new ArgumentException("the " + parameter + " path is empty", parameter);
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("the path holds a NUL character: " + path.Replace("\0", "\\0"), parameter);
        }
    }
}
