using System;
using System.Diagnostics.CodeAnalysis;
using System.Reflection;
using System.Runtime.InteropServices;

namespace Tessel.Duvu
{
    /// <summary>
    /// The six C entry points of libtessel-duvu.so. Paths go as NUL-terminated
    /// UTF-16, the argument document as NUL-terminated UTF-8 bytes, task ids as
    /// unsigned 64-bit values.
    /// </summary>
    internal static class NativeMethods
    {
        /// <summary>
        /// The name the runtime resolves: libtessel-duvu.so beside the
        /// application (where the NuGet package's runtimes/linux-x64/native
        /// puts it) or on the loader path (LD_LIBRARY_PATH), or what a
        /// dllmap in TesselDuvu.dll.config names under Mono; on Windows
        /// tessel-duvu.dll beside the application or on the PATH.
        /// </summary>
        internal const string LibraryName = "tessel-duvu";

        /// <summary>
        /// The runtime name of this ABI, all that a runtime-only installation
        /// (the libtessel-duvu0 package) has: looked up when the plain name
        /// is not found. Mono's dllmap (TesselDuvu.dll.config) names it too.
        /// </summary>
        internal const string RuntimeLibraryName = "libtessel-duvu.so.0";

#if NETCOREAPP3_0_OR_GREATER
        static NativeMethods()
        {
            NativeLibrary.SetDllImportResolver(typeof(NativeMethods).Assembly, Resolve);
        }

        private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != LibraryName)
                return IntPtr.Zero;
            IntPtr handle;
            if (NativeLibrary.TryLoad(name, assembly, searchPath, out handle))
                return handle;
            if (NativeLibrary.TryLoad(RuntimeLibraryName, assembly, searchPath, out handle))
                return handle;
            return IntPtr.Zero;
        }
#elif !TESSEL_DUVU_MCS
        // .NET 5 to 9 take the netstandard2.0 build, in which the runtime's
        // NativeLibrary is not declared: it is reached by reflection, so that
        // the library is found by the same names as in the net10.0 build and
        // loaded for real by Load (Marshal.PrelinkAll binds nothing on
        // CoreCLR). Without the type (the .NET Framework) DllImport's own
        // search and PrelinkAll serve.
        private static readonly Type? NativeLibraryType =
            typeof(Marshal).Assembly.GetType("System.Runtime.InteropServices.NativeLibrary");

        static NativeMethods()
        {
            if (NativeLibraryType == null)
                return;
            Type? resolverType = typeof(Marshal).Assembly.GetType("System.Runtime.InteropServices.DllImportResolver");
            MethodInfo? set = resolverType == null ? null
                : NativeLibraryType.GetMethod("SetDllImportResolver", new[] { typeof(Assembly), resolverType });
            MethodInfo? resolve = typeof(NativeMethods).GetMethod(nameof(Resolve), BindingFlags.NonPublic | BindingFlags.Static);
            if (set != null && resolve != null && resolverType != null)
                set.Invoke(null, new object[] { typeof(NativeMethods).Assembly, Delegate.CreateDelegate(resolverType, resolve) });
        }

        private static IntPtr Resolve(string name, Assembly assembly, DllImportSearchPath? searchPath)
        {
            if (name != LibraryName)
                return IntPtr.Zero;
            IntPtr handle;
            if (TryLoad(name, assembly, searchPath, out handle))
                return handle;
            if (TryLoad(RuntimeLibraryName, assembly, searchPath, out handle))
                return handle;
            return IntPtr.Zero;
        }

        private static bool TryLoad(string name, Assembly assembly, DllImportSearchPath? searchPath, out IntPtr handle)
        {
            handle = IntPtr.Zero;
            MethodInfo? tryLoad = NativeLibraryType == null ? null : NativeLibraryType.GetMethod(
                "TryLoad", new[] { typeof(string), typeof(Assembly), typeof(DllImportSearchPath?), typeof(IntPtr).MakeByRefType() });
            if (tryLoad == null)
                return false;
            var arguments = new object?[] { name, assembly, searchPath, IntPtr.Zero };
            bool loaded = (bool)tryLoad.Invoke(null, arguments)!;
            handle = (IntPtr)arguments[3]!;
            return loaded;
        }

        // NativeLibrary.Load of the plain name, which throws the runtime's
        // DllNotFoundException when nothing is found.
        private static void LoadByName(Assembly assembly)
        {
            MethodInfo? load = NativeLibraryType?.GetMethod(
                "Load", new[] { typeof(string), typeof(Assembly), typeof(DllImportSearchPath?) });
            if (load == null)
                return;
            try
            {
                load.Invoke(null, new object?[] { LibraryName, assembly, null });
            }
            catch (TargetInvocationException e) when (e.InnerException != null)
            {
                System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e.InnerException).Throw();
            }
        }
#endif

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tessel_conv_raw(
            [MarshalAs(UnmanagedType.LPWStr)] string sourcePath,
            [MarshalAs(UnmanagedType.LPWStr)] string destinationPath,
            byte[] argumentsJson,
            out ulong taskID);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tessel_conv_getProgress_raw(ulong taskID, out double progress, out int errorCode);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tessel_conv_close_raw(ulong taskID);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tessel_uniteStreams(
            [MarshalAs(UnmanagedType.LPWStr)] string firstInputPath,
            [MarshalAs(UnmanagedType.LPWStr)] string secondInputPath,
            [MarshalAs(UnmanagedType.LPWStr)] string outputPath);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tessel_saveFrameRaw(int streamIndex, int frameNumber, double timeSeconds);

        [DllImport(LibraryName, CallingConvention = CallingConvention.Cdecl, ExactSpelling = true)]
        internal static extern int tessel_audioConvRaw(
            [MarshalAs(UnmanagedType.LPWStr)] string sourcePath,
            [MarshalAs(UnmanagedType.LPWStr)] string destinationPath,
            int sampleRate,
            int channels);

        /// <summary>
        /// Loads the library and binds its entry points, calling none of them.
        /// </summary>
        internal static void Load()
        {
            Call(() =>
            {
#if NETCOREAPP3_0_OR_GREATER
                // The runtime binds lazily: the library is loaded as the resolver above
                // finds it (and stays loaded, for the calls to take).
                Assembly assembly = typeof(NativeMethods).Assembly;
                try
                {
                    NativeLibrary.Load(LibraryName, assembly, null);
                }
                catch (DllNotFoundException)
                {
                    if (!NativeLibrary.TryLoad(RuntimeLibraryName, assembly, null, out _))
                        throw;
                }
#elif !TESSEL_DUVU_MCS
                if (NativeLibraryType == null)
                {
                    Marshal.PrelinkAll(typeof(NativeMethods));
                    return 0;
                }
                Assembly assembly = typeof(NativeMethods).Assembly;
                try
                {
                    LoadByName(assembly);
                }
                catch (DllNotFoundException)
                {
                    IntPtr handle;
                    if (!TryLoad(RuntimeLibraryName, assembly, null, out handle))
                        throw;
                }
#else
                Marshal.PrelinkAll(typeof(NativeMethods));
#endif
                return 0;
            });
        }

        /// <summary>
        /// Runs one call into the library; a library that cannot be loaded, or
        /// that lacks the entry point, becomes one exception that says where
        /// it was looked for.
        /// </summary>
        internal static int Call(Func<int> call)
        {
            try
            {
                return call();
            }
            catch (DllNotFoundException e)
            {
                throw NotLoaded(e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw NotOurs(e);
            }
        }

        /// <summary>
        /// The progress query, called directly rather than through <see cref="Call"/>:
        /// it runs once per poll, and a lambda there would allocate a closure and a
        /// delegate each time. Failures to load are told the same way.
        /// </summary>
        internal static int GetProgress(ulong taskID, out double progress, out int errorCode)
        {
            try
            {
                return tessel_conv_getProgress_raw(taskID, out progress, out errorCode);
            }
            catch (DllNotFoundException e)
            {
                throw NotLoaded(e);
            }
            catch (EntryPointNotFoundException e)
            {
                throw NotOurs(e);
            }
        }

        private static DllNotFoundException NotLoaded(DllNotFoundException e)
        {
            return new DllNotFoundException(
                FileStatus.IsWindows
                    ? "tessel-duvu.dll could not be loaded: " + FirstCause(e.Message) + "\n" +
                      "Looked up as \"" + LibraryName + "\" beside the application and on the PATH; it " +
                      "needs tessel.dll and plinth.dll beside it. The runtime said: " + e.Message
                    : "libtessel-duvu.so could not be loaded: " + FirstCause(e.Message) + "\n" +
                      "Looked up as \"" + LibraryName + "\" and \"" + RuntimeLibraryName + "\" beside the " +
                      "application and on the loader path, LD_LIBRARY_PATH; under Mono also through a dllmap " +
                      "in TesselDuvu.dll.config. The runtime said: " + e.Message,
                e);
        }

        private static EntryPointNotFoundException NotOurs(EntryPointNotFoundException e)
        {
            return new EntryPointNotFoundException(
                "the loaded \"" + LibraryName + "\" is not libtessel-duvu.so: " + e.Message, e);
        }

        /// <summary>
        /// The first real cause in a runtime's load failure, which lists the
        /// loader's answer for every name it tried: the answer about a file
        /// that exists, one of whose own needs is missing ("libtessel.so:
        /// cannot open shared object file", as the loader says it with or
        /// without the path of the library that needs it); else the message's
        /// first line.
        /// </summary>
        internal static string FirstCause(string message)
        {
            string[] lines = message.Split('\n');
            for (int i = 1; i < lines.Length; i++)
            {
                string line = lines[i].Trim();
                int colon = line.IndexOf(": ", StringComparison.Ordinal);
                if (colon <= 0)
                    continue;
                string file = line.Substring(0, colon);
                if (!System.IO.Path.IsPathRooted(file) && file.IndexOf(LibraryName, StringComparison.Ordinal) < 0)
                    return line;
                if (System.IO.Path.IsPathRooted(file) && System.IO.File.Exists(file))
                    return line.Substring(colon + 2) + " (loading " + file + ")";
            }
            return lines[0].Trim();
        }
    }
}
