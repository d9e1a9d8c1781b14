using System.Collections.Generic;
using System.Linq;
using Xunit;

namespace Tessel.Duvu.Tests
{
    /// <summary>The binding's test cases (BindingTests) as xunit cases, one per name.</summary>
    public class BindingCases
    {
        public static IEnumerable<object[]> Names() => BindingTests.Cases().Select(test => new object[] { test.Key });

        [Theory]
        [MemberData(nameof(Names))]
        public void Passes(string name) => BindingTests.Cases().Single(test => test.Key == name).Value();
    }
}
