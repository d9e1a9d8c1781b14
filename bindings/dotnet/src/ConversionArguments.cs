using System;
using System.Collections.Generic;
using System.Collections.ObjectModel;
using System.Globalization;
using System.Text;

namespace Tessel.Duvu
{
    /// <summary>
    /// The argument document of a conversion: sixteen integer members, each
    /// with a default. The binding writes them as a JSON object.
    /// </summary>
    /// <remarks>
    /// The library keeps only the low 32 bits of every member but
    /// <see cref="VideoFrameRate"/> (the bitrates included), so those members are
    /// <see cref="int"/> here. <see cref="AcceleratorActivated"/> is sent as 1 or 0.
    /// </remarks>
    public sealed class ConversionArguments
    {
        // The members in the order the library checks them, which is the
        // order they are written in.
        private enum Member
        {
            AudioBitrate, AudioChannels, AudioFormat, AudioSampleRate, AudioIndex, AudioId,
            Container, VideoCodec, VideoBitrate, VideoFrameRate, VideoHeight, VideoWidth,
            VideoIndex, VideoId, ConvPriority, AcceleratorActivated,
        }

        private static readonly string[] Names = Enum.GetNames(typeof(Member));

        private static readonly long[] Defaults =
        {
            128000, 2, 1, 48000, 0, 0,
            1, 1, 2000000, 25, 720, 1280,
            0, 0, 1, 0,
        };

        private readonly long[] values = (long[])Defaults.Clone();

        /// <summary>The names of the sixteen members, in the order the library checks them.</summary>
        public static IReadOnlyList<string> MemberNames { get; } = new ReadOnlyCollection<string>(Names);

        /// <summary>Audio bitrate; default 128000.</summary>
        public long AudioBitrate { get { return values[(int)Member.AudioBitrate]; } set { Set(Member.AudioBitrate, value); } }

        /// <summary>Audio channel count; default 2.</summary>
        public int AudioChannels { get { return Get32(Member.AudioChannels); } set { Set(Member.AudioChannels, value); } }

        /// <summary>The converter's audio format code; default 1.</summary>
        public int AudioFormat { get { return Get32(Member.AudioFormat); } set { Set(Member.AudioFormat, value); } }

        /// <summary>Audio sample rate; default 48000.</summary>
        public int AudioSampleRate { get { return Get32(Member.AudioSampleRate); } set { Set(Member.AudioSampleRate, value); } }

        /// <summary>Index of the audio stream; default 0.</summary>
        public int AudioIndex { get { return Get32(Member.AudioIndex); } set { Set(Member.AudioIndex, value); } }

        /// <summary>Id of the audio stream; default 0.</summary>
        public int AudioId { get { return Get32(Member.AudioId); } set { Set(Member.AudioId, value); } }

        /// <summary>The converter's container code; default 1.</summary>
        public int Container { get { return Get32(Member.Container); } set { Set(Member.Container, value); } }

        /// <summary>The converter's video codec code; default 1.</summary>
        public int VideoCodec { get { return Get32(Member.VideoCodec); } set { Set(Member.VideoCodec, value); } }

        /// <summary>Video bitrate; default 2000000.</summary>
        public long VideoBitrate { get { return values[(int)Member.VideoBitrate]; } set { Set(Member.VideoBitrate, value); } }

        /// <summary>Frames per second, a whole number; default 25.</summary>
        public long VideoFrameRate { get { return values[(int)Member.VideoFrameRate]; } set { Set(Member.VideoFrameRate, value); } }

        /// <summary>Video height in pixels; default 720.</summary>
        public int VideoHeight { get { return Get32(Member.VideoHeight); } set { Set(Member.VideoHeight, value); } }

        /// <summary>Video width in pixels; default 1280.</summary>
        public int VideoWidth { get { return Get32(Member.VideoWidth); } set { Set(Member.VideoWidth, value); } }

        /// <summary>Index of the video stream; default 0.</summary>
        public int VideoIndex { get { return Get32(Member.VideoIndex); } set { Set(Member.VideoIndex, value); } }

        /// <summary>Id of the video stream; default 0.</summary>
        public int VideoId { get { return Get32(Member.VideoId); } set { Set(Member.VideoId, value); } }

        /// <summary>Priority the converter gives the conversion; default 1.</summary>
        public int ConvPriority { get { return Get32(Member.ConvPriority); } set { Set(Member.ConvPriority, value); } }

        /// <summary>Whether the converter may use hardware acceleration; default off.</summary>
        public bool AcceleratorActivated
        {
            get { return values[(int)Member.AcceleratorActivated] == 1; }
            set { Set(Member.AcceleratorActivated, value ? 1 : 0); }
        }

        /// <summary>
        /// A member by its name (exactly as in <see cref="MemberNames"/>), for
        /// settings that come as text, e.g. "VideoWidth=1920".
        /// </summary>
        /// <exception cref="ArgumentException">No member has that name.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The value does not fit the member:
        /// 32 bits for most, 0 or 1 for AcceleratorActivated; the bitrates and the
        /// frame rate take any 64-bit value.</exception>
        public long this[string member]
        {
            get { return values[(int)Find(member)]; }
            set
            {
                Member which = Find(member);
                bool fits = IsWide(which)
                    || (which == Member.AcceleratorActivated ? value == 0 || value == 1
                                                             : value >= int.MinValue && value <= int.MaxValue);
                if (!fits)
                {
                    string range = which == Member.AcceleratorActivated ? "0 or 1" : "a 32-bit integer";
                    throw new ArgumentOutOfRangeException(nameof(member), value,
                        "argument member " + member + " must be " + range + ", not " +
                        value.ToString(CultureInfo.InvariantCulture));
                }
                Set(which, value);
            }
        }

        /// <summary>The argument document as the library reads it: a JSON object of all sixteen members.</summary>
        public string ToJson()
        {
            var json = new StringBuilder("{");
            for (int i = 0; i < Names.Length; i++)
            {
                if (i > 0)
                    json.Append(',');
                json.Append('"').Append(Names[i]).Append("\":").Append(values[i].ToString(CultureInfo.InvariantCulture));
            }
            return json.Append('}').ToString();
        }

        /// <summary>The document as NUL-terminated UTF-8, as the library takes it.</summary>
        internal byte[] ToNativeDocument()
        {
            return Encoding.UTF8.GetBytes(ToJson() + "\0");
        }

        private static Member Find(string member)
        {
            if (member == null)
                throw new ArgumentNullException(nameof(member));
            int index = Array.IndexOf(Names, member);
            if (index < 0)
                throw new ArgumentException(
                    "'" + member + "' is not an argument member; the members are " + string.Join(", ", Names),
                    nameof(member));
            return (Member)index;
        }

        // The members the library keeps at their full 64 bits.
        private static bool IsWide(Member member)
        {
            return member == Member.VideoFrameRate || member == Member.AudioBitrate || member == Member.VideoBitrate;
        }

        private int Get32(Member member)
        {
            return (int)values[(int)member];
        }

        private void Set(Member member, long value)
        {
            values[(int)member] = value;
        }
    }
}
