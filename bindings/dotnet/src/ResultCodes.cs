namespace Tessel.Duvu
{
    /// <summary>Result codes of the library's entry points.</summary>
    public static class ResultCodes
    {
        /// <summary>Success.</summary>
        public const int Ok = 0;

        /// <summary>A null pointer, or a member of the argument document missing or not an integer.</summary>
        public const int InvalidArgument = 100001;

        /// <summary>Argument text that is not JSON, no converter factory, an unknown task, or no task started.</summary>
        public const int Failed = 100006;

        /// <summary>Uniting: no converter factory or transcoder. As a task's error code: the converter delivered no transcoder.</summary>
        public const int UniteNoFactory = -7;

        /// <summary>Uniting: the converter refused to write the output.</summary>
        public const int UniteSaveRefused = -8;

        /// <summary>Uniting: the converter failed while writing. As a task's error code: it failed without giving a code.</summary>
        public const int UniteFailed = -9;

        /// <summary>What a result of the given entry point means, in a few words.</summary>
        internal static string Describe(string entryPoint, int code)
        {
            switch (code)
            {
                case InvalidArgument:
                    return entryPoint == "tessel_uniteStreams" ? "a null path" : "invalid argument";
                case Failed:
                    return entryPoint == "tessel_conv_raw"
                        ? "not JSON, no converter factory, or no task started"
                        : "unknown task";
                case UniteNoFactory:
                    return entryPoint == "tessel_uniteStreams"
                        ? "no converter factory or transcoder"
                        : "the converter delivered no transcoder";
                case UniteSaveRefused:
                    return "the converter refused to write the output";
                case UniteFailed:
                    return entryPoint == "tessel_uniteStreams"
                        ? "the converter failed while writing"
                        : "the converter failed without giving a code";
                default:
                    return "the converter's code";
            }
        }
    }
}
