namespace Tessel.Duvu
{
    /// <summary>
    /// What a job that did not complete left at its output: the output is
    /// looked at before the job starts and again after it failed or was
    /// cancelled, so that an output the converter never touched (an existing
    /// file it refused to write, say) is not called incomplete.
    /// </summary>
    internal static class OutputReport
    {
        /// <summary>What is at <paramref name="path"/> before a job starts.</summary>
        internal static FileStatus Before(string path)
        {
            return FileStatus.Of(path);
        }

        /// <summary>Says what the job left at <paramref name="path"/>, given what was there before it.</summary>
        internal static string Left(string path, FileStatus before)
        {
            FileStatus after = FileStatus.Of(path);
            if (!after.Exists)
                return "no output was left behind";
            if (after.IsUnchangedSince(before))
                return "the output '" + path + "' is as it was";
            return "the incomplete output '" + path + "' was left behind (" + after.Size + " bytes)";
        }
    }
}
