using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // Friction and bounce of colliders.
    public sealed class PhysicMaterial : Object
    {
        public PhysicMaterial()
        {
            Internal_CreateDynamicsMaterial(this, null);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_CreateDynamicsMaterial(PhysicMaterial self, string name);
    }
}
