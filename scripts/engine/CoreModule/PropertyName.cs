using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A name as the engine keys it: one 32-bit identifier, passed by reference.
    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        internal int id;

        public PropertyName(string name)
        {
            this = PropertyNameUtils.PropertyNameFromString(name);
        }

        public PropertyName(int id)
        {
            this.id = id;
        }

        public static implicit operator PropertyName(string name)
        {
            return new PropertyName(name);
        }

        public static implicit operator PropertyName(int id)
        {
            return new PropertyName(id);
        }

        public PropertyName(PropertyName other)
        {
            id = other.id;
        }

        public static bool operator==(PropertyName lhs, PropertyName rhs)
        {
            return lhs.id == rhs.id;
        }

        public static bool operator!=(PropertyName lhs, PropertyName rhs)
        {
            return lhs.id != rhs.id;
        }

        public override bool Equals(object other)
        {
            return other != null && other.GetType() == typeof(PropertyName) && this == (PropertyName)other;
        }

        public override int GetHashCode()
        {
            return id;
        }

        public override string ToString()
        {
            return id.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }
    }

    internal static class PropertyNameUtils
    {
        internal static PropertyName PropertyNameFromString(string name)
        {
            PropertyName result = new PropertyName(0);
            PropertyNameFromString_Injected(name, ref result);
            return result;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        extern static void PropertyNameFromString_Injected(string name, ref PropertyName ret);
    }
}
