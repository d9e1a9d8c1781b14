// The nullable-analysis attribute the binding's signatures use, for the
// frameworks that lack it (netstandard2.0, Mono's profile); the compiler
// recognises it by name. The sources stay C# 7 so that Mono's mcs builds
// them too: nullability is said with attributes, never with `?`.
#if !NETCOREAPP3_0_OR_GREATER
namespace System.Diagnostics.CodeAnalysis
{
    /// <summary>null is allowed here although the type is not nullable.</summary>
    [AttributeUsage(AttributeTargets.Parameter | AttributeTargets.Property | AttributeTargets.Field)]
    internal sealed class AllowNullAttribute : Attribute
    {
    }
}
#endif
