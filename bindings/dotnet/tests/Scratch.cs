using System;
using System.IO;

namespace Tessel.Duvu.Tests
{
    /// <summary>A fresh temporary folder, removed on dispose, and patterned file contents.</summary>
    internal sealed class Scratch : IDisposable
    {
        internal Scratch()
        {
            Folder = Path.Combine(Path.GetTempPath(), "tessel-duvu-dotnet-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(Folder);
        }

        internal string Folder { get; }

        internal string PathOf(string name)
        {
            return Path.Combine(Folder, name);
        }

        /// <summary>Writes <paramref name="size"/> patterned bytes to a new file; returns its path.</summary>
        internal string Write(string name, int size, int seed)
        {
            string path = PathOf(name);
            File.WriteAllBytes(path, Patterned(size, seed));
            return path;
        }

        internal static byte[] Patterned(int size, int seed)
        {
            var data = new byte[size];
            for (int i = 0; i < size; i++)
                data[i] = (byte)(i * 31 + seed);
            return data;
        }

        public void Dispose()
        {
            Directory.Delete(Folder, true);
        }
    }
}
