using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The scripts' shared random numbers.
    public sealed class Random
    {
        public static extern float value
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float Range(float min, float max);

        // From min (included) to max (excluded); min when both are equal.
        public static int Range(int min, int max)
        {
            return RandomRangeInt(min, max);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int RandomRangeInt(int min, int max);

        public static Vector3 onUnitSphere
        {
            get
            {
                Vector3 value;
                INTERNAL_get_onUnitSphere(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_get_onUnitSphere(out Vector3 value);
    }
}
