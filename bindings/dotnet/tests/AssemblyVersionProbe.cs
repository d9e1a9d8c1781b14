using System;

namespace Tessel.Duvu.Tests
{
    /// <summary>Prints the binding's assembly version and informational version.</summary>
    internal static class AssemblyVersionProbe
    {
        private static void Main()
        {
            var assembly = typeof(TesselDuvu).Assembly;
            var informational = (System.Reflection.AssemblyInformationalVersionAttribute)Attribute.GetCustomAttribute(
                assembly, typeof(System.Reflection.AssemblyInformationalVersionAttribute));
            Console.WriteLine(assembly.GetName().Version + " " + (informational != null ? informational.InformationalVersion : ""));
        }
    }
}
