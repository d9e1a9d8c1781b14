using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Runtime.InteropServices;
using System.Text.RegularExpressions;
using System.Threading;

namespace Tessel.Duvu.Tests
{
    /// <summary>One scenario of the hosts' file policy (contract/file-policy.json).</summary>
    internal sealed class PolicyRow
    {
        internal string Id;
        internal string Job;
        internal string Before;
        internal bool Replace;
        internal bool KeepPartial;
        internal string[] Converter;
        internal string Action;
        internal string At;
        internal string Outcome;
        internal int Code;
        internal string Second;
        internal string[] Words;
        internal string Left;
        internal string Target;
        internal long Partial;
        internal string[] Hosts;
    }

    /// <summary>Every row of the hosts' file policy run through the .NET binding against the stand-ins.</summary>
    internal static class FilePolicyTests
    {
        // contract:file-policy (generated from contract/contract.json by contract/generate.py)
        internal static readonly PolicyRow[] Rows =
        {
            new PolicyRow
            {
                Id = "new",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "existing-kept",
                Job = "convert",
                Before = "file",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "exists",
                Code = -1,
                Second = null,
                Words = new[] { "already exists" },
                Left = "old",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "link-kept",
                Job = "convert",
                Before = "symlink",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "exists",
                Code = -1,
                Second = null,
                Words = new[] { "already exists" },
                Left = "link",
                Target = "old",
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "dangling-kept",
                Job = "convert",
                Before = "dangling",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "exists",
                Code = -1,
                Second = null,
                Words = new[] { "already exists" },
                Left = "link",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "fifo-kept",
                Job = "convert",
                Before = "fifo",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "exists",
                Code = -1,
                Second = null,
                Words = new[] { "already exists" },
                Left = "fifo",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "replace",
                Job = "convert",
                Before = "file",
                Replace = true,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "replace-link",
                Job = "convert",
                Before = "symlink",
                Replace = true,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = "old",
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "replace-dangling",
                Job = "convert",
                Before = "dangling",
                Replace = true,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "replace-fifo",
                Job = "convert",
                Before = "fifo",
                Replace = true,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = 3,
                Second = null,
                Words = new[] { "failed", "as it was" },
                Left = "fifo",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "fails-at-once",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=0" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = 5,
                Second = null,
                Words = new[] { "failed", "no output was" },
                Left = "none",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "fails-at-once-replacing",
                Job = "convert",
                Before = "file",
                Replace = true,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=0" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = 5,
                Second = null,
                Words = new[] { "failed", "as it was" },
                Left = "old",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "full",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=131072" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = 5,
                Second = null,
                Words = new[] { "failed", "no output was" },
                Left = "none",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "full-replacing",
                Job = "convert",
                Before = "file",
                Replace = true,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=131072" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = 5,
                Second = null,
                Words = new[] { "failed", "as it was" },
                Left = "old",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "full-keep-partial",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = true,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=131072" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = 5,
                Second = null,
                Words = new[] { "failed", ".partial" },
                Left = "none",
                Target = null,
                Partial = 131072,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "cancel-at-start",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_CHUNK_BYTES=4096", "TESSEL_STANDIN_DELAY_MS=60000" },
                Action = "cancel",
                At = "started",
                Outcome = "cancelled",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "none",
                Target = null,
                Partial = -1,
                Hosts = new[] { "python", "node", "dotnet" },
            },
            new PolicyRow
            {
                Id = "cancel-midway",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_CHUNK_BYTES=4096", "TESSEL_STANDIN_DELAY_MS=60000" },
                Action = "cancel",
                At = "progress",
                Outcome = "cancelled",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "none",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "cancel-midway-replacing",
                Job = "convert",
                Before = "file",
                Replace = true,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_CHUNK_BYTES=4096", "TESSEL_STANDIN_DELAY_MS=60000" },
                Action = "cancel",
                At = "progress",
                Outcome = "cancelled",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "old",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "cancel-midway-keep-partial",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = true,
                Converter = new[] { "TESSEL_STANDIN_CHUNK_BYTES=4096", "TESSEL_STANDIN_DELAY_MS=60000" },
                Action = "cancel",
                At = "progress",
                Outcome = "cancelled",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "none",
                Target = null,
                Partial = -2,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "cancel-after-end",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "cancel",
                At = "ended",
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "output-removed",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "remove-output",
                At = "before-end",
                Outcome = "changed",
                Code = -1,
                Second = null,
                Words = new[] { "removed or replaced" },
                Left = "none",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "output-replaced",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "replace-output",
                At = "before-end",
                Outcome = "changed",
                Code = -1,
                Second = null,
                Words = new[] { "removed or replaced" },
                Left = "other",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "replacing-output-removed",
                Job = "convert",
                Before = "file",
                Replace = true,
                KeepPartial = false,
                Converter = new string[0],
                Action = "remove-output",
                At = "before-end",
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "chdir",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "chdir",
                At = "started",
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = new[] { "python", "node", "dotnet" },
            },
            new PolicyRow
            {
                Id = "second-job",
                Job = "convert",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "second-job",
                At = "started",
                Outcome = "success",
                Code = -1,
                Second = "exists",
                Words = new[] { "already exists" },
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "unite-new",
                Job = "unite",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "success",
                Code = -1,
                Second = null,
                Words = new string[0],
                Left = "new",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "unite-existing-kept",
                Job = "unite",
                Before = "file",
                Replace = false,
                KeepPartial = false,
                Converter = new string[0],
                Action = "none",
                At = null,
                Outcome = "exists",
                Code = -1,
                Second = null,
                Words = new[] { "already exists" },
                Left = "old",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "unite-fails",
                Job = "unite",
                Before = "none",
                Replace = false,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=100" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = -1,
                Second = null,
                Words = new[] { "failed", "no output was" },
                Left = "none",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
            new PolicyRow
            {
                Id = "unite-fails-replacing",
                Job = "unite",
                Before = "file",
                Replace = true,
                KeepPartial = false,
                Converter = new[] { "TESSEL_STANDIN_FULL_AFTER_BYTES=100" },
                Action = "none",
                At = null,
                Outcome = "failed",
                Code = -1,
                Second = null,
                Words = new[] { "failed", "as it was" },
                Left = "old",
                Target = null,
                Partial = -1,
                Hosts = null,
            },
        };
        // /contract:file-policy

        private static readonly byte[] Input = Enumerable.Range(0, 300000).Select(i => (byte)(i % 251)).ToArray();
        private static readonly byte[] Second = Enumerable.Repeat((byte)'u', 1000).ToArray();
        private static readonly byte[] Old = System.Text.Encoding.ASCII.GetBytes("precious old output\n");
        private static readonly byte[] Other = System.Text.Encoding.ASCII.GetBytes("other\n");
        private static readonly Regex Hidden = new Regex(@"^\..*\.[a-z0-9]{6}\.tessel-part$");

        [DllImport("libc", EntryPoint = "setenv")]
        private static extern int setenv(string name, string value, int overwrite);

        [DllImport("libc", EntryPoint = "unsetenv")]
        private static extern int unsetenv(string name);

        [DllImport("libc", EntryPoint = "mkfifo")]
        private static extern int mkfifo(string path, uint mode);

        [DllImport("libc", EntryPoint = "symlink")]
        private static extern int symlink(string target, string path);

        [DllImport("libc", EntryPoint = "readlink")]
        private static extern long readlink(string path, byte[] buffer, long size);

        [DllImport("libc", EntryPoint = "chmod")]
        private static extern int chmod(string path, uint mode);

        /// <summary>The cases, one a row: run by TestRunner under Mono, by xunit under the SDK.</summary>
        internal static IEnumerable<KeyValuePair<string, Action>> Cases()
        {
            foreach (PolicyRow row in Rows)
            {
                PolicyRow each = row;
                yield return new KeyValuePair<string, Action>("file policy: " + row.Id, () => Run(each));
            }
        }

        // The stand-in reads the process's own environment (on Windows the
        // runtime sets it).
        private static void Setting(string name, string value)
        {
            if (WindowsCalls.IsWindows)
                Environment.SetEnvironmentVariable(name, value);
            else if (value == null)
                unsetenv(name);
            else
                setenv(name, value, 1);
        }

        private static void Run(PolicyRow row)
        {
            if (row.Hosts != null && !row.Hosts.Contains("dotnet"))
                return;  // the row is for other hosts only
            if (WindowsCalls.IsWindows && (row.Before == "symlink" || row.Before == "dangling" || row.Before == "fifo"))
                return;  // links and FIFOs are made only on POSIX here
            using (var scratch = new Scratch())
            {
                var paths = LayOut(scratch.Folder, row);
                // What the suite's environment set (the stand-in's pace) comes back after the row.
                var before = new Dictionary<string, string>();
                foreach (string setting in row.Converter)
                {
                    int at = setting.IndexOf('=');
                    string name = setting.Substring(0, at);
                    before[name] = Environment.GetEnvironmentVariable(name);
                    Setting(name, setting.Substring(at + 1));
                }
                Exception error, second;
                try
                {
                    error = Job(row, paths, out second);
                }
                finally
                {
                    foreach (KeyValuePair<string, string> setting in before)
                        Setting(setting.Key, setting.Value);
                }
                CheckOutcome(row, row.Outcome, error);
                if (row.Second != null)
                    CheckOutcome(row, row.Second, second);
                string message = ((second ?? error)?.Message ?? "").ToLowerInvariant();
                foreach (string word in row.Words)
                    Check.That(message.Contains(word.ToLowerInvariant()), row.Id + ": the message to hold '" + word + "': " + message);
                if (row.Code >= 0)
                    Check.Equal(row.Code, ((TesselException)error).Code, row.Id + ": the code");
                CheckLeft(row, paths);
            }
        }

        private static void CheckOutcome(PolicyRow row, string outcome, Exception error)
        {
            switch (outcome)
            {
                case "success":
                    Check.That(error == null, row.Id + ": success, got " + error);
                    break;
                case "exists":
                    Check.That(error != null && error.GetType() == typeof(IOException), row.Id + ": an IOException, got " + error);
                    break;
                case "failed":
                case "changed":
                    Check.That(error is TesselException, row.Id + ": a TesselException, got " + error);
                    break;
                case "cancelled":
                    Check.That(error is OperationCanceledException, row.Id + ": an OperationCanceledException, got " + error);
                    break;
                default:
                    throw new Exception(row.Id + ": unknown outcome " + outcome);
            }
        }

        private static Dictionary<string, string> LayOut(string folder, PolicyRow row)
        {
            var paths = new Dictionary<string, string>
            {
                { "input", Path.Combine(folder, "input.bin") }, { "second", Path.Combine(folder, "second.bin") },
                { "output", Path.Combine(folder, "output.bin") }, { "target", Path.Combine(folder, "target.bin") },
            };
            File.WriteAllBytes(paths["input"], Input);
            File.WriteAllBytes(paths["second"], Second);
            if (row.Before == "file")
            {
                File.WriteAllBytes(paths["output"], Old);
                if (!WindowsCalls.IsWindows)
                    chmod(paths["output"], 0x1A0 /* 0640 */);
            }
            else if (row.Before == "symlink")
            {
                File.WriteAllBytes(paths["target"], Old);
                symlink("target.bin", paths["output"]);
            }
            else if (row.Before == "dangling")
            {
                symlink("nowhere.bin", paths["output"]);
            }
            else if (row.Before == "fifo")
            {
                mkfifo(paths["output"], 0x1B6);
            }
            if (row.Action == "chdir")
            {
                string elsewhere = Path.Combine(folder, "elsewhere");
                Directory.CreateDirectory(elsewhere);
                File.WriteAllBytes(Path.Combine(elsewhere, "input.bin"), Other);
                File.WriteAllBytes(Path.Combine(elsewhere, "output.bin"), Old);
                paths["elsewhere"] = elsewhere;
            }
            return paths;
        }

        private static Exception Job(PolicyRow row, Dictionary<string, string> paths, out Exception second)
        {
            second = null;
            if (row.Job == "unite")
            {
                try
                {
                    TesselDuvu.Unite(paths["input"], paths["second"], paths["output"], row.Replace, row.KeepPartial);
                    return null;
                }
                catch (Exception e)
                {
                    return e;
                }
            }
            string source = paths["input"], destination = paths["output"];
            string folder = Directory.GetCurrentDirectory();
            if (row.Action == "chdir")
            {
                Directory.SetCurrentDirectory(Path.GetDirectoryName(destination));
                source = "input.bin";
                destination = "output.bin";
            }
            ConversionTask task;
            try
            {
                task = TesselDuvu.StartConversion(source, destination, null, row.Replace, row.KeepPartial);
            }
            catch (Exception e)
            {
                Directory.SetCurrentDirectory(folder);
                return e;
            }
            Exception error = null;
            using (var cancel = new CancellationTokenSource())
            {
                try
                {
                    if (row.Action == "chdir")
                    {
                        Directory.SetCurrentDirectory(paths["elsewhere"]);
                    }
                    else if (row.Action == "second-job")
                    {
                        try
                        {
                            TesselDuvu.StartConversion(source, destination, null, row.Replace, row.KeepPartial).Dispose();
                        }
                        catch (Exception e)
                        {
                            second = e;
                        }
                    }
                    else if (row.Action == "remove-output")
                    {
                        File.Delete(paths["output"]);
                    }
                    else if (row.Action == "replace-output")
                    {
                        File.WriteAllBytes(paths["output"] + ".other", Other);
                        File.Delete(paths["output"]);
                        File.Move(paths["output"] + ".other", paths["output"]);
                    }
                    else if (row.Action == "cancel")
                    {
                        // The converter pauses a minute after each chunk.
                        if (row.At == "progress")
                            while (task.Progress <= 0) { }
                        if (row.At == "ended")
                            while (task.Progress < 100) { }
                        cancel.Cancel();
                    }
                    task.WaitAsync(null, cancel.Token).GetAwaiter().GetResult();
                }
                catch (Exception e)
                {
                    error = e;
                }
                finally
                {
                    Directory.SetCurrentDirectory(folder);
                    try
                    {
                        task.Dispose();
                    }
                    catch (Exception e)
                    {
                        error = error ?? e;
                    }
                }
            }
            return error;
        }

        private static byte[] NewBytes(PolicyRow row)
        {
            return row.Job == "unite" ? Input.Concat(Second).ToArray() : Input;
        }

        private static string LinkTarget(string path)
        {
            var buffer = new byte[4096];
            long length = readlink(path, buffer, buffer.Length);
            return length < 0 ? null : System.Text.Encoding.UTF8.GetString(buffer, 0, (int)length);
        }

        private static void CheckLeft(PolicyRow row, Dictionary<string, string> paths)
        {
            string output = paths["output"];
            string where = row.Id + ": " + output;
            string link = WindowsCalls.IsWindows ? null : LinkTarget(output);
            bool exists = File.Exists(output) || link != null;
            switch (row.Left)
            {
                case "none":
                    Check.That(!exists, where + " to be gone");
                    break;
                case "fifo":
                    Check.That(link == null && FileStatus.Of(output).Kind == FileKind.Other, where + " to be the FIFO");
                    break;
                case "link":
                    Check.Equal(row.Before == "symlink" ? "target.bin" : "nowhere.bin", link, where + "'s link");
                    break;
                default:
                    Check.That(link == null, where + " to be no link");
                    byte[] wanted = row.Left == "new" ? NewBytes(row) : row.Left == "old" ? Old : Other;
                    Check.Bytes(wanted, File.ReadAllBytes(output), where);
                    if (row.Left == "new" && row.Before == "file" && row.Action == "none" && !WindowsCalls.IsWindows)
                        Check.Equal(0x1A0u, FileStatus.Of(output).Mode & 0x1FF, where + "'s permissions");
                    break;
            }
            if (row.Target != null)
                Check.Bytes(Old, File.ReadAllBytes(paths["target"]), row.Id + ": the link's target");
            string partial = output + ".partial";
            if (row.Partial == -1)
            {
                Check.That(!File.Exists(partial), row.Id + ": no " + partial);
            }
            else
            {
                byte[] data = File.ReadAllBytes(partial);
                Check.That(NewBytes(row).Take(data.Length).SequenceEqual(data), row.Id + ": " + partial + " a prefix of the input");
                if (row.Partial == -2)
                    Check.That(data.Length > 0, row.Id + ": some partial data");
                else
                    Check.Equal(row.Partial, (long)data.Length, row.Id + ": the partial data's size");
            }
            string[] hidden = Directory.GetFiles(Path.GetDirectoryName(output))
                                       .Select(Path.GetFileName).Where(name => Hidden.IsMatch(name)).ToArray();
            Check.Equal(0, hidden.Length, row.Id + ": hidden files left (" + string.Join(", ", hidden) + ")");
            if (paths.ContainsKey("elsewhere"))
            {
                Check.Bytes(Other, File.ReadAllBytes(Path.Combine(paths["elsewhere"], "input.bin")), row.Id + ": the other input");
                Check.Bytes(Old, File.ReadAllBytes(Path.Combine(paths["elsewhere"], "output.bin")), row.Id + ": the other output");
            }
        }
    }
}
