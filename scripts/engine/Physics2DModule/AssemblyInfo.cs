using System.Reflection;

[assembly: AssemblyVersion("0.0.0.0")]
[assembly: AssemblyTitle("MiruxEngine.Physics2DModule")]
