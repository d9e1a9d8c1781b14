namespace Tessel.Duvu
{
    /// <summary>
    /// How a job found its output: what was there before it started, and
    /// whether that file was created, empty, for the job
    /// (<see cref="PathChecks.ClaimOutput"/>).
    /// </summary>
    internal struct OutputClaim
    {
        internal OutputClaim(FileStatus before, bool created)
        {
            Before = before;
            Created = created;
        }

        internal FileStatus Before { get; }

        internal bool Created { get; }
    }

    /// <summary>
    /// What a job that did not complete left at its output: the output is
    /// looked at before the job starts and again after it failed or was
    /// cancelled, so that an output the converter never touched (an existing
    /// file it refused to write, say) is not called incomplete, and an empty
    /// file created for a job that failed is removed again.
    /// </summary>
    internal static class OutputReport
    {
        /// <summary>
        /// After a refused start or a failed job: removes the output if it is
        /// still the empty file created for the job (the same file, nothing
        /// written). Any other file is left alone.
        /// </summary>
        internal static void Release(string path, OutputClaim output)
        {
            if (!output.Created)
                return;
            FileStatus after = FileStatus.Of(path);
            if (after.IsSameFileAs(output.Before) && after.Size == 0)
                FileStatus.Remove(path);
        }

        /// <summary>Says what the job left at <paramref name="path"/>, given how it found the output.</summary>
        internal static string Left(string path, OutputClaim output)
        {
            Release(path, output);
            FileStatus after = FileStatus.Of(path);
            if (!after.Exists)
                return "no output was left behind";
            if (!output.Created && after.IsUnchangedSince(output.Before))
                return "the output '" + path + "' is as it was";
            return "the incomplete output '" + path + "' was left behind (" + after.Size + " bytes)";
        }
    }
}
