using System;
using System.Collections.Generic;
using System.Linq;

namespace Tessel.Duvu.Tests
{
    /// <summary>Runs named test cases one after another and counts the outcomes.</summary>
    internal sealed class TestRunner
    {
        private readonly List<KeyValuePair<string, Action>> tests = new List<KeyValuePair<string, Action>>();

        internal void Add(string name, Action test)
        {
            tests.Add(new KeyValuePair<string, Action>(name, test));
        }

        /// <summary>Prints one line per test and "N passed, M failed"; returns the number failed.</summary>
        internal int RunAll()
        {
            int passed = 0, failed = 0;
            foreach (var test in tests)
            {
                try
                {
                    test.Value();
                    passed++;
                    Console.WriteLine("PASS " + test.Key);
                }
                catch (Exception e)
                {
                    failed++;
                    Console.WriteLine("FAIL " + test.Key + ": " + e);
                }
            }
            Console.WriteLine(passed + " passed, " + failed + " failed");
            return failed;
        }
    }

    /// <summary>The few assertions the tests need; each throws with what it saw.</summary>
    internal static class Check
    {
        internal static void That(bool condition, string what)
        {
            if (!condition)
                throw new Exception("expected " + what);
        }

        internal static void Equal<T>(T expected, T actual, string what)
        {
            if (!EqualityComparer<T>.Default.Equals(expected, actual))
                throw new Exception(what + ": expected " + expected + ", got " + actual);
        }

        internal static void Bytes(byte[] expected, byte[] actual, string what)
        {
            if (!expected.SequenceEqual(actual))
                throw new Exception(what + ": " + actual.Length + " bytes differ from the expected " + expected.Length);
        }

        /// <summary>
        /// Runs <paramref name="action"/> and returns the exception of exactly type
        /// <paramref name="expected"/> it threw (any cancellation for <see cref="OperationCanceledException"/>).
        /// </summary>
        internal static Exception Throws(Type expected, Action action, string what)
        {
            try
            {
                action();
            }
            catch (Exception e)
            {
                bool cancellation = expected == typeof(OperationCanceledException) && e is OperationCanceledException;
                if (e.GetType() != expected && !cancellation)
                    throw new Exception(what + ": expected " + expected.Name + ", got " + e);
                return e;
            }
            throw new Exception(what + ": expected " + expected.Name + ", nothing was thrown");
        }

        internal static T Throws<T>(Action action, string what) where T : Exception
        {
            return (T)Throws(typeof(T), action, what);
        }
    }
}
