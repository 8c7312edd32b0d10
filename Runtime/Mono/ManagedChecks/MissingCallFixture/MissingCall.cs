using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // An engine-style wrapper whose native function nobody registers.
    public static class Test
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Missing(int count, ref Vector3 value);

        // How many of two successive calls raised MissingMethodException.
        public static int CallTwice()
        {
            int raised = 0;
            Vector3 value = new Vector3(1f, 2f, 3f);
            for (int i = 0; i < 2; i++)
            {
                try
                {
                    Missing(i, ref value);
                }
                catch (MissingMethodException)
                {
                    raised++;
                }
            }
            return raised;
        }
    }
}
