// The nullable-analysis attributes the binding's signatures use, for the
// frameworks that lack it (netstandard2.0, Mono's profile); the compiler
// recognises them by name. The sources stay C# 7 so that Mono's mcs builds
// them too: nullability is said with attributes, never with `?`.
#if !NETCOREAPP3_0_OR_GREATER
namespace System.Diagnostics.CodeAnalysis
{
    /// <summary>null is allowed here although the type is not nullable.</summary>
    [AttributeUsage(AttributeTargets.Parameter | AttributeTargets.Property | AttributeTargets.Field)]
    internal sealed class AllowNullAttribute : Attribute
    {
    }

#if !TESSEL_DUVU_MCS // Mono's class library has this one (the CMake build defines TESSEL_DUVU_MCS)
    /// <summary>The value may be null although the type is not nullable.</summary>
    [AttributeUsage(AttributeTargets.ReturnValue | AttributeTargets.Parameter | AttributeTargets.Property | AttributeTargets.Field)]
    internal sealed class MaybeNullAttribute : Attribute
    {
    }
#endif
}
#endif
