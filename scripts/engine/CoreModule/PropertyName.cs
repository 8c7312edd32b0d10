using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // A name as the engine keys it: one 32-bit identifier, passed by reference.
    [StructLayout(LayoutKind.Sequential)]
    public struct PropertyName
    {
        internal int id;

        public PropertyName(int id)
        {
            this.id = id;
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
            return other is PropertyName && this == (PropertyName)other;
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
}
