using System.Collections.Generic;
using System.Linq;
using Xunit;

namespace Tessel.Duvu.Tests
{
    /// <summary>The binding's test cases (BindingTests) as xunit cases, one per name.</summary>
    public class BindingCases
    {
        // The poller's cases share the process's poller with the binding's waits: one class, run in turn.
        private static IEnumerable<KeyValuePair<string, System.Action>> All() => BindingTests.Cases().Concat(PollerTests.Cases());

        public static IEnumerable<object[]> Names() => All().Select(test => new object[] { test.Key });

        [Theory]
        [MemberData(nameof(Names))]
        public void Passes(string name) => All().Single(test => test.Key == name).Value();
    }
}
