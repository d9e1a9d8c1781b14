using System;
using System.Diagnostics.CodeAnalysis;
using System.IO;

namespace Tessel.Duvu
{
    /// <summary>
    /// How a job found its output and what it made for it
    /// (<see cref="PathChecks.ClaimOutput"/>): what was there before it
    /// started, whether the name was claimed, empty, for the job, and the
    /// hidden file beside it that the converter writes.
    /// </summary>
    internal sealed class OutputClaim
    {
        private readonly object gate = new object();

        internal OutputClaim(FileStatus before, bool created, bool keepPartial)
        {
            Before = before;
            Created = created;
            KeepPartial = keepPartial;
        }

        internal FileStatus Before { get; }

        /// <summary>Whether the name still counts as claimed for the job.</summary>
        internal bool Created { get; set; }

        internal bool KeepPartial { get; }

        /// <summary>The hidden file the converter writes; null: it writes the output itself.</summary>
        [AllowNull]
        [MaybeNull]
        internal string Temporary { get; set; }

        internal FileStatus TemporaryStatus { get; set; }

        /// <summary>Once the job's end was dealt with.</summary>
        internal bool Settled { get; set; }

        /// <summary>Where the partial data was kept, said at the end of a message; else empty.</summary>
        internal string Kept { get; set; } = "";

        internal object Gate
        {
            get { return gate; }
        }

        /// <summary>The name the library is given for the output <paramref name="path"/>.</summary>
        internal string WriteName(string path)
        {
            return Temporary ?? path;
        }
    }

    /// <summary>
    /// What a job does to its output. The converter writes a hidden file
    /// beside the output (".NAME.XXXXXX.tessel-part"); only a job that
    /// succeeded puts it at the output's name, in one rename, so that the name
    /// holds a whole result or what was there before. Without overwrite the
    /// rename takes the place of the job's empty claim only while the claim
    /// is still the binding's. A job that failed or was cancelled removes its
    /// hidden file and its claim (keepPartial keeps OUTPUT.partial) and leaves
    /// a file it was to replace as it was.
    /// </summary>
    internal static class OutputReport
    {
        private const string Letters = "abcdefghijklmnopqrstuvwxyz0123456789";

        private static readonly Random Random = new Random();

        /// <summary>Creates the hidden file beside <paramref name="path"/> for <paramref name="output"/>.</summary>
        internal static void CreateTemporary(string path, OutputClaim output)
        {
            string folder = Path.GetDirectoryName(path) ?? "";
            string name = Path.GetFileName(path);
            int error = 0;
            for (int attempt = 0; attempt < 16; attempt++)
            {
                string hidden = Path.Combine(folder, "." + name + "." + RandomPart() + ".tessel-part");
                FileStatus created = FileStatus.Create(hidden, out error);
                if (error == 0)
                {
                    output.Temporary = hidden;
                    output.TemporaryStatus = created;
                    return;
                }
                if (error != FileStatus.ExistsError)
                    break;
            }
            Release(path, output);
            throw new IOException(path + ": cannot be written: no file can be made beside it (system error " + error + ")");
        }

        private static string RandomPart()
        {
            var part = new char[6];
            lock (Random)
            {
                for (int i = 0; i < part.Length; i++)
                    part[i] = Letters[Random.Next(Letters.Length)];
            }
            return new string(part);
        }

        // Removes the claim while it is the binding's: the same file, empty.
        private static void RemoveClaim(string path, OutputClaim output)
        {
            if (!output.Created)
                return;
            output.Created = false;
            FileStatus after = FileStatus.OfName(path);
            if (after.IsSameFileAs(output.Before) && after.Size == 0)
                FileStatus.Remove(path);
        }

        /// <summary>
        /// After a job that succeeded, once: puts the hidden file at the
        /// output's name. Null when it did (or there is none); else what went
        /// wrong, the hidden file removed and what is at the name left as it is.
        /// </summary>
        [return: MaybeNull]
        internal static string Commit(string path, OutputClaim output)
        {
            lock (output.Gate)
            {
                if (output.Settled)
                    return null;
                output.Settled = true;
                var temporary = output.Temporary;
                if (temporary == null)
                    return null;
                if (!FileStatus.OfName(temporary).IsSameFileAs(output.TemporaryStatus))
                {
                    RemoveClaim(path, output);
                    return "the file the output '" + path + "' was written to ('" + temporary +
                           "') was removed or replaced during the job";
                }
                if (output.Created)
                {
                    FileStatus now = FileStatus.OfName(path);
                    if (!now.IsSameFileAs(output.Before) || now.Size != 0)
                    {
                        output.Created = false;
                        FileStatus.Remove(temporary);
                        return "the output '" + path + "' was removed or replaced during the job: the result was " +
                               "not put there, and what is there now is left as it is";
                    }
                }
                else if (output.Before.Exists)
                {
                    FileStatus.CopyMode(FileStatus.OfName(path), temporary);
                }
                int error = FileStatus.Rename(temporary, path);
                if (error != 0)
                {
                    FileStatus.Remove(temporary);
                    RemoveClaim(path, output);
                    return "the result cannot be put at the output '" + path + "' (system error " + error + ")";
                }
                output.Created = false;
                return null;
            }
        }

        /// <summary>
        /// After a refused start, a failed or a cancelled job, once: removes
        /// the hidden file (or, with keepPartial, renames it to OUTPUT.partial)
        /// and the claim while it is still the binding's, empty. Any other file
        /// is left alone.
        /// </summary>
        internal static void Release(string path, OutputClaim output)
        {
            lock (output.Gate)
            {
                if (output.Settled)
                    return;
                output.Settled = true;
                var temporary = output.Temporary;
                if (temporary != null)
                {
                    FileStatus partial = FileStatus.OfName(temporary);
                    if (partial.IsSameFileAs(output.TemporaryStatus))
                    {
                        if (output.KeepPartial)
                        {
                            string kept = path + ".partial";
                            if (!FileStatus.RenameIfFree(temporary, kept))
                                kept = temporary;
                            output.Kept = "; the partial output was kept as '" + kept + "' (" + partial.Size + " bytes)";
                        }
                        else
                        {
                            FileStatus.Remove(temporary);
                        }
                    }
                }
                RemoveClaim(path, output);
            }
        }

        /// <summary>Says what the job left at <paramref name="path"/>, given how it found the output.</summary>
        internal static string Left(string path, OutputClaim output)
        {
            bool claimed = output.Created;
            Release(path, output);
            FileStatus after = FileStatus.Of(path);
            if (!after.Exists)
                return "no output was left behind" + output.Kept;
            if (!claimed && after.IsUnchangedSince(output.Before))
                return "the output '" + path + "' is as it was" + output.Kept;
            return "the incomplete output '" + path + "' was left behind (" + after.Size + " bytes)" + output.Kept;
        }
    }
}
