using System.Collections.Generic;

namespace Tessel.Duvu
{
    /// <summary>
    /// The file name the library makes of a path: it hands the converter the
    /// UTF-8 form of the UTF-16 text, an unpaired low surrogate written as its
    /// own three bytes (U+DC00 as ED B0 80), and refuses a path with an
    /// unpaired high surrogate. The runtime's own file functions would make
    /// U+FFFD of any unpaired surrogate, and so name another file.
    /// </summary>
    internal static class FileNames
    {
        /// <summary>The first surrogate of <paramref name="path"/> without its pair, or '\0'.</summary>
        internal static char UnpairedSurrogate(string path)
        {
            for (int i = 0; i < path.Length; i++)
            {
                if (char.IsHighSurrogate(path[i]) && i + 1 < path.Length && char.IsLowSurrogate(path[i + 1]))
                    i++;
                else if (char.IsSurrogate(path[i]))
                    return path[i];
            }
            return '\0';
        }

        /// <summary>
        /// The NUL-terminated bytes the library makes of <paramref name="path"/>,
        /// which holds no unpaired high surrogate.
        /// </summary>
        internal static byte[] LibraryBytes(string path)
        {
            var bytes = new List<byte>(path.Length + 1);
            for (int i = 0; i < path.Length; i++)
            {
                int point = path[i];
                if (char.IsHighSurrogate(path[i]))
                {
                    point = char.ConvertToUtf32(path[i], path[i + 1]);
                    i++;
                }
                if (point < 0x80)
                {
                    bytes.Add((byte)point);
                }
                else if (point < 0x800)
                {
                    bytes.Add((byte)(0xC0 | (point >> 6)));
                    bytes.Add((byte)(0x80 | (point & 0x3F)));
                }
                else if (point < 0x10000)
                {
                    bytes.Add((byte)(0xE0 | (point >> 12)));
                    bytes.Add((byte)(0x80 | ((point >> 6) & 0x3F)));
                    bytes.Add((byte)(0x80 | (point & 0x3F)));
                }
                else
                {
                    bytes.Add((byte)(0xF0 | (point >> 18)));
                    bytes.Add((byte)(0x80 | ((point >> 12) & 0x3F)));
                    bytes.Add((byte)(0x80 | ((point >> 6) & 0x3F)));
                    bytes.Add((byte)(0x80 | (point & 0x3F)));
                }
            }
            bytes.Add(0);
            return bytes.ToArray();
        }
    }
}
