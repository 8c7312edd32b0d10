using System.Reflection;

// The engine's front assembly: first in the build's assembly list. Its types
// live in the module assemblies, which lookups naming this assembly search.
[assembly: AssemblyVersion("0.0.0.0")]
[assembly: AssemblyTitle("MiruxEngine")]
