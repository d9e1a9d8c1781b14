namespace Tessel.Duvu
{
    /// <summary>Result codes of the library's entry points.</summary>
    public static class ResultCodes
    {
        // contract:codes (generated from contract/contract.json by contract/generate.py)
        /// <summary>Result code of success: the call did its work.</summary>
        public const int Ok = 0;

        /// <summary>Missing or invalid argument: a null pointer, a path with a high surrogate that no low surrogate follows, or a required member of the argument document absent or not a JSON integer.</summary>
        public const int InvalidArgument = 100001;

        /// <summary>Argument text that is not JSON, no converter factory, a task id that is not registered, a task that could not be started (memory, thread), or a forwarded call that threw.</summary>
        public const int Failed = 100006;

        /// <summary>Uniting: no converter factory or transcoder could be had.</summary>
        public const int UniteNoFactory = -7;

        /// <summary>Uniting: the converter refused to start writing the output.</summary>
        public const int UniteSaveRefused = -8;

        /// <summary>Uniting: the converter failed while writing.</summary>
        public const int UniteFailed = -9;

        /// <summary>A task's error code: the converter reported a transcoder but delivered none.</summary>
        public const int TaskNoTranscoder = -7;

        /// <summary>A task's error code: the converter failed without giving a code, or a call into it threw.</summary>
        public const int TaskFailed = -9;

        // What a code means as the result of the call `of` ("task": a task's error
        // code); null for a code the call does not list.
        [return: System.Diagnostics.CodeAnalysis.MaybeNull]
        private static string Listed(string of, int code)
        {
            switch (of)
            {
                case "tessel_conv_raw":
                    if (code == Ok)
                        return "started";
                    if (code == InvalidArgument)
                        return
                            "a null pointer, a path with a high surrogate that no low surrogate follows, " +
                            "or a member of the argument document missing or not a JSON integer";
                    if (code == Failed)
                        return
                            "the argument text is not JSON, there is no converter factory, or the task " +
                            "could not be started";
                    return null;
                case "tessel_conv_getProgress_raw":
                    if (code == Ok)
                        return "progress and error code written";
                    if (code == InvalidArgument)
                        return "a null pointer";
                    if (code == Failed)
                        return "no such task";
                    return null;
                case "task":
                    if (code == Ok)
                        return "no failure";
                    if (code == TaskNoTranscoder)
                        return "the converter reported a transcoder but delivered none";
                    if (code == TaskFailed)
                        return "the converter failed without giving a code";
                    return null;
                case "tessel_conv_close_raw":
                    if (code == Ok)
                        return "closed";
                    if (code == Failed)
                        return "no such task";
                    return null;
                case "tessel_uniteStreams":
                    if (code == Ok)
                        return "united";
                    if (code == InvalidArgument)
                        return "a null path, or a path with a high surrogate that no low surrogate follows";
                    if (code == UniteNoFactory)
                        return "no converter factory or transcoder could be had";
                    if (code == UniteSaveRefused)
                        return "the converter refused to write the output";
                    if (code == UniteFailed)
                        return "the converter failed while writing";
                    return null;
                case "tessel_saveFrameRaw":
                    if (code == Failed)
                        return "the converter's saveFrameRaw threw, or returned 100006 itself";
                    return null;
                case "tessel_audioConvRaw":
                    if (code == Failed)
                        return "the converter's audioConvRaw threw, or returned 100006 itself";
                    return null;
                default:
                    return null;
            }
        }

        // What any other code means as the result of the call `of`; null for
        // a call whose codes are all listed.
        [return: System.Diagnostics.CodeAnalysis.MaybeNull]
        private static string Otherwise(string of)
        {
            switch (of)
            {
                case "task": return "the converter's own failure code";
                case "tessel_saveFrameRaw": return "the converter's saveFrameRaw result, unchanged";
                case "tessel_audioConvRaw": return "the converter's audioConvRaw result, unchanged";
                default: return null;
            }
        }
        // /contract:codes

        /// <summary>What a code from the given entry point means, in a few words.</summary>
        /// <remarks>A task's error code, which the progress query reports, is told as
        /// such when the entry point is the query's or the start's and the code is none
        /// of that call's own results.</remarks>
        internal static string Describe(string entryPoint, int code)
        {
            var text = Listed(entryPoint, code);
            if (text == null && (entryPoint == "tessel_conv_getProgress_raw" || entryPoint == "tessel_conv_raw"))
                text = Listed("task", code) ?? Otherwise("task");
            return text ?? Otherwise(entryPoint) ?? "not a result of " + entryPoint;
        }
    }
}
