using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // A component that can be switched on and off.
    public class Behaviour : Component
    {
        public extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Enabled, and its game object active in the hierarchy.
        public extern bool isActiveAndEnabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
