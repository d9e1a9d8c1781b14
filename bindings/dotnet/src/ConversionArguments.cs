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
    /// Each property has the type of what the library keeps of its member:
    /// <see cref="long"/> where it keeps all 64 bits, <see cref="int"/> where it
    /// keeps only the low 32 bits, <see cref="bool"/> for a switch (sent as 1 or 0).
    /// </remarks>
    public sealed class ConversionArguments
    {
        // contract:members (generated from contract/contract.json by contract/generate.py)
        // The members in the order the library checks them, which is the
        // order they are written in.
        private enum Member
        {
            AudioBitrate, AudioChannels, AudioFormat, AudioSampleRate, AudioIndex, AudioId, Container,
            VideoCodec, VideoBitrate, VideoFrameRate, VideoHeight, VideoWidth, VideoIndex, VideoId,
            ConvPriority, AcceleratorActivated,
        }

        private static readonly string[] Names = Enum.GetNames(typeof(Member));

        private static readonly long[] Defaults =
        {
            128000, 2, 1, 48000, 0, 0, 1, 1, 2000000, 25, 720, 1280, 0, 0, 1, 0,
        };

        private readonly long[] values = (long[])Defaults.Clone();

        /// <summary>The names of the sixteen members, in the order the library checks them.</summary>
        public static IReadOnlyList<string> MemberNames { get; } = new ReadOnlyCollection<string>(Names);

        /// <summary>Audio bit rate, bits per second; default 128000.</summary>
        public long AudioBitrate { get { return values[(int)Member.AudioBitrate]; } set { Set(Member.AudioBitrate, value); } }

        /// <summary>Audio channel count; default 2.</summary>
        public int AudioChannels { get { return Get32(Member.AudioChannels); } set { Set(Member.AudioChannels, value); } }

        /// <summary>The converter's audio format code; default 1.</summary>
        public int AudioFormat { get { return Get32(Member.AudioFormat); } set { Set(Member.AudioFormat, value); } }

        /// <summary>Audio sample rate, Hz; default 48000.</summary>
        public int AudioSampleRate { get { return Get32(Member.AudioSampleRate); } set { Set(Member.AudioSampleRate, value); } }

        /// <summary>Index of the audio stream; default 0.</summary>
        public int AudioIndex { get { return Get32(Member.AudioIndex); } set { Set(Member.AudioIndex, value); } }

        /// <summary>Id of the audio stream; default 0.</summary>
        public int AudioId { get { return Get32(Member.AudioId); } set { Set(Member.AudioId, value); } }

        /// <summary>The converter's container format code; default 1.</summary>
        public int Container { get { return Get32(Member.Container); } set { Set(Member.Container, value); } }

        /// <summary>The converter's video codec code; default 1.</summary>
        public int VideoCodec { get { return Get32(Member.VideoCodec); } set { Set(Member.VideoCodec, value); } }

        /// <summary>Video bit rate, bits per second; default 2000000.</summary>
        public long VideoBitrate { get { return values[(int)Member.VideoBitrate]; } set { Set(Member.VideoBitrate, value); } }

        /// <summary>Video frames per second, a whole number; default 25.</summary>
        public long VideoFrameRate { get { return values[(int)Member.VideoFrameRate]; } set { Set(Member.VideoFrameRate, value); } }

        /// <summary>Video height, pixels; default 720.</summary>
        public int VideoHeight { get { return Get32(Member.VideoHeight); } set { Set(Member.VideoHeight, value); } }

        /// <summary>Video width, pixels; default 1280.</summary>
        public int VideoWidth { get { return Get32(Member.VideoWidth); } set { Set(Member.VideoWidth, value); } }

        /// <summary>Index of the video stream; default 0.</summary>
        public int VideoIndex { get { return Get32(Member.VideoIndex); } set { Set(Member.VideoIndex, value); } }

        /// <summary>Id of the video stream; default 0.</summary>
        public int VideoId { get { return Get32(Member.VideoId); } set { Set(Member.VideoId, value); } }

        /// <summary>Conversion priority; default 1.</summary>
        public int ConvPriority { get { return Get32(Member.ConvPriority); } set { Set(Member.ConvPriority, value); } }

        /// <summary>Hardware acceleration, on when 1; default off.</summary>
        public bool AcceleratorActivated
        {
            get { return values[(int)Member.AcceleratorActivated] == 1; }
            set { Set(Member.AcceleratorActivated, value ? 1 : 0); }
        }

        // The members the library keeps at their full 64 bits.
        private static bool IsWide(Member member)
        {
            return member == Member.AudioBitrate || member == Member.VideoBitrate || member == Member.VideoFrameRate;
        }

        // The members that are a switch: 1 on, 0 off.
        private static bool IsSwitch(Member member)
        {
            return member == Member.AcceleratorActivated;
        }
        // /contract:members

        /// <summary>
        /// A member by its name (exactly as in <see cref="MemberNames"/>), for
        /// settings that come as text, e.g. "VideoWidth=1920".
        /// </summary>
        /// <exception cref="ArgumentException">No member has that name.</exception>
        /// <exception cref="ArgumentOutOfRangeException">The value does not fit the member:
        /// 0 or 1 for a switch (AcceleratorActivated), 32 bits for an <see cref="int"/> property,
        /// any 64-bit value for a <see cref="long"/> one.</exception>
        public long this[string member]
        {
            get { return values[(int)Find(member)]; }
            set
            {
                Member which = Find(member);
                bool fits = IsWide(which)
                    || (IsSwitch(which) ? value == 0 || value == 1 : value >= int.MinValue && value <= int.MaxValue);
                if (!fits)
                {
                    string range = IsSwitch(which) ? "0 or 1" : "a 32-bit integer";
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
