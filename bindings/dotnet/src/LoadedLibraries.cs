using System;
using System.Runtime.InteropServices;

namespace Tessel.Duvu
{
    /// <summary>One library the loader took for libtessel-duvu.so.</summary>
    public sealed class LoadedLibrary
    {
        internal LoadedLibrary(string path, string standinMark)
        {
            Path = path;
            StandinMark = standinMark;
        }

        /// <summary>The file loaded, or an empty string when it is not known.</summary>
        public string Path { get; }

        /// <summary>
        /// The stand-in's mark (for example "tessel-duvu 0.1.0 stand-in converter: copies
        /// bytes, converts nothing") when the file is our stand-in; else an empty string.
        /// </summary>
        public string StandinMark { get; }

        /// <summary>Whether the file is our stand-in.</summary>
        public bool IsStandin => StandinMark.Length > 0;

        /// <inheritdoc/>
        public override string ToString() => IsStandin ? Path + " (" + StandinMark + ")" : Path;
    }

    /// <summary>The converter and logging service the library runs with.</summary>
    public sealed class ConverterInfo
    {
        internal ConverterInfo(LoadedLibrary converter, LoadedLibrary logger)
        {
            Tessel = converter;
            Plinth = logger;
        }

        /// <summary>The converter, libtessel.so.</summary>
        public LoadedLibrary Tessel { get; }

        /// <summary>The logging service, libplinth.so.</summary>
        public LoadedLibrary Plinth { get; }

        /// <summary>Whether the converter is our stand-in, which copies bytes and converts nothing.</summary>
        public bool IsStandin => Tessel.IsStandin;
    }

    /// <summary>
    /// Finds the loaded libtessel.so and libplinth.so (tessel.dll and
    /// plinth.dll on Windows, by GetModuleHandle): dlopen with RTLD_NOLOAD
    /// by the names libtessel-duvu.so needs them by, dlsym of an exported
    /// function, and dladdr for its file. A stand-in exports the C string
    /// tessel_duvu_standin_tessel or tessel_duvu_standin_plinth.
    /// </summary>
    internal static class LoadedLibraries
    {
        // The loader's functions live in libdl.so.2 up to glibc 2.33 and in
        // libc.so.6 since; every glibc has libdl.so.2, whose lookups reach
        // libc.so.6 (its dependency) there.
        private const string LibDl = "libdl.so.2";
        private const int RtldLazy = 0x1;
        private const int RtldNoload = 0x4;

        [StructLayout(LayoutKind.Sequential)]
        private struct DlInfo
        {
            internal IntPtr FileName;
            internal IntPtr FileBase;
            internal IntPtr SymbolName;
            internal IntPtr SymbolAddress;
        }

        [DllImport(LibDl, EntryPoint = "dlopen")]
        private static extern IntPtr DlOpen([MarshalAs(UnmanagedType.LPStr)] string file, int mode);

        [DllImport(LibDl, EntryPoint = "dlsym")]
        private static extern IntPtr DlSym(IntPtr handle, [MarshalAs(UnmanagedType.LPStr)] string name);

        [DllImport(LibDl, EntryPoint = "dlclose")]
        private static extern int DlClose(IntPtr handle);

        [DllImport(LibDl, EntryPoint = "dladdr")]
        private static extern int DlAddr(IntPtr address, out DlInfo info);

        [DllImport("kernel32.dll", EntryPoint = "GetModuleHandleW", CharSet = CharSet.Unicode)]
        private static extern IntPtr GetModuleHandle(string name);

        [DllImport("kernel32.dll", CharSet = CharSet.Ansi, ExactSpelling = true)]
        private static extern IntPtr GetProcAddress(IntPtr module, string name);

        [DllImport("kernel32.dll", EntryPoint = "GetModuleFileNameW", CharSet = CharSet.Unicode)]
        private static extern int GetModuleFileName(IntPtr module, [Out] char[] name, int size);

        internal static ConverterInfo Converter()
        {
            if (FileStatus.IsWindows)
                return new ConverterInfo(FindModule("tessel.dll", "createFactoryConv", "tessel_duvu_standin_tessel"),
                                         FindModule("plinth.dll", "createLogger", "tessel_duvu_standin_plinth"));
            return new ConverterInfo(Find("libtessel.so", "createFactoryConv", "tessel_duvu_standin_tessel"), Find("libplinth.so", "createLogger", "tessel_duvu_standin_plinth"));
        }

        // Windows: the module loaded under the name tessel-duvu.dll imports
        // (GetModuleHandle loads nothing), its file, and its exported mark.
        private static LoadedLibrary FindModule(string dll, string entryPoint, string markName)
        {
            IntPtr module = GetModuleHandle(dll);
            if (module == IntPtr.Zero || GetProcAddress(module, entryPoint) == IntPtr.Zero)
                return new LoadedLibrary("", "");
            var name = new char[32768];
            int length = GetModuleFileName(module, name, name.Length);
            string path = length > 0 && length < name.Length ? new string(name, 0, length) : "";
            IntPtr mark = GetProcAddress(module, markName);
            string standin = mark != IntPtr.Zero ? Marshal.PtrToStringAnsi(mark) ?? "" : "";
            return new LoadedLibrary(path, standin);
        }

        private static string FileOf(IntPtr address)
        {
            DlInfo info;
            if (address == IntPtr.Zero || DlAddr(address, out info) == 0 || info.FileName == IntPtr.Zero)
                return "";
            return Marshal.PtrToStringAnsi(info.FileName) ?? "";
        }

        private static LoadedLibrary Find(string soname, string entryPoint, string markName)
        {
            IntPtr handle;
            try
            {
                handle = DlOpen(soname, RtldLazy | RtldNoload);
            }
            catch (Exception e) when (e is DllNotFoundException || e is EntryPointNotFoundException)
            {
                return new LoadedLibrary("", "");
            }
            if (handle == IntPtr.Zero)
                return new LoadedLibrary("", "");
            try
            {
                string path = FileOf(DlSym(handle, entryPoint));
                IntPtr mark = DlSym(handle, markName);
                string standin = "";
                if (path.Length > 0 && mark != IntPtr.Zero && FileOf(mark) == path)
                    standin = Marshal.PtrToStringAnsi(mark) ?? "";
                return new LoadedLibrary(ResolveLinks(path), standin);
            }
            finally
            {
                DlClose(handle);
            }
        }

        // The file a path names once its links are followed (.NET 6 and later);
        // the path as the loader gave it elsewhere.
        private static string ResolveLinks(string path)
        {
#if NET6_0_OR_GREATER
            if (path.Length > 0)
            {
                var target = new System.IO.FileInfo(path).ResolveLinkTarget(true);
                if (target != null)
                    return target.FullName;
            }
#endif
            return path;
        }
    }
}
