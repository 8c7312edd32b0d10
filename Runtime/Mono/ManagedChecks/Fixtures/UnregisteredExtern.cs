using System.Runtime.CompilerServices;

namespace MiruxTests.Fixture
{
    // One internal call no registrar provides.
    public static class Unregistered
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int Missing();

        public static int Managed()
        {
            return 1;
        }

        public class Nested
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            internal extern void AlsoMissing();
        }
    }
}
