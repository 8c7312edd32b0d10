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

        public override string ToString()
        {
            return id.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }
    }
}
