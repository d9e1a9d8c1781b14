using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Tessel.Duvu.Tests
{
    /// <summary>
    /// The few C library calls the tests make files with that the runtime
    /// cannot make: links, FIFOs, and names given as bytes (a UTF-8 form of
    /// an unpaired surrogate, which the runtime's file functions never write).
    /// </summary>
    internal static class UnixCalls
    {
        // O_NONBLOCK as x86 and the generic Linux ABI (arm64, riscv) give it.
        private const int ReadOnlyNonBlocking = 0x800;
        private const int WriteOnlyNonBlocking = 0x1 | 0x800;

        [DllImport("libc", SetLastError = true)]
        private static extern int link(byte[] existing, byte[] name);

        [DllImport("libc", SetLastError = true)]
        private static extern int symlink(byte[] target, byte[] name);

        [DllImport("libc", SetLastError = true)]
        private static extern int mkfifo(byte[] name, int mode);

        [DllImport("libc", SetLastError = true)]
        private static extern int rename(byte[] existing, byte[] name);

        [DllImport("libc", SetLastError = true)]
        private static extern int access(byte[] name, int mode);

        [DllImport("libc", SetLastError = true)]
        private static extern int unlink(byte[] name);

        [DllImport("libc", SetLastError = true)]
        private static extern int open(byte[] name, int flags);

        [DllImport("libc", SetLastError = true)]
        private static extern int close(int descriptor);

        /// <summary>The NUL-terminated UTF-8 bytes of <paramref name="text"/> followed by <paramref name="raw"/> bytes.</summary>
        internal static byte[] Name(string text, params byte[] raw)
        {
            var name = new MemoryStream();
            byte[] utf8 = Encoding.UTF8.GetBytes(text);
            name.Write(utf8, 0, utf8.Length);
            name.Write(raw, 0, raw.Length);
            return name.ToArray();
        }

        internal static void HardLink(string existing, string name)
        {
            Succeed(link(Name(existing, 0), Name(name, 0)), "link " + name);
        }

        internal static void SymbolicLink(string target, string name)
        {
            Succeed(symlink(Name(target, 0), Name(name, 0)), "symlink " + name);
        }

        internal static void Fifo(string name)
        {
            Succeed(mkfifo(Name(name, 0), Convert.ToInt32("644", 8)), "mkfifo " + name);
        }

        /// <summary>
        /// Opens the FIFO for reading and for writing, without blocking, and
        /// closes it again, which lets a reader or a writer blocked in its
        /// open go on.
        /// </summary>
        internal static void ReleaseFifo(string name)
        {
            int reader = open(Name(name, 0), ReadOnlyNonBlocking);
            int writer = open(Name(name, 0), WriteOnlyNonBlocking);
            foreach (int descriptor in new[] { writer, reader })
            {
                if (descriptor >= 0)
                    close(descriptor);
            }
        }

        /// <summary>Writes <paramref name="data"/> to the file of the NUL-terminated byte name <paramref name="name"/>.</summary>
        internal static void WriteNamed(byte[] name, byte[] data, string scratchFile)
        {
            File.WriteAllBytes(scratchFile, data);
            Succeed(rename(Name(scratchFile, 0), name), "rename to a byte name");
        }

        /// <summary>The content of the file of the byte name <paramref name="name"/>.</summary>
        internal static byte[] ReadNamed(byte[] name, string scratchFile)
        {
            byte[] scratchName = Name(scratchFile, 0);
            Succeed(rename(name, scratchName), "rename from a byte name");
            try
            {
                return File.ReadAllBytes(scratchFile);
            }
            finally
            {
                rename(scratchName, name);
            }
        }

        internal static bool Exists(byte[] name)
        {
            return access(name, 0) == 0;
        }

        /// <summary>Removes the file of the byte name, if there is one (the runtime cannot name it to remove it).</summary>
        internal static void Remove(byte[] name)
        {
            unlink(name);
        }

        private static void Succeed(int result, string what)
        {
            if (result != 0)
                throw new Exception(what + " failed with errno " + Marshal.GetLastWin32Error());
        }
    }
}
