using System;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Where exposed references are resolved: a director's reference table.
    public interface IExposedPropertyTable
    {
        void SetReferenceValue(PropertyName id, Object value);
        Object GetReferenceValue(PropertyName id, out bool idValid);
        void ClearReferenceValue(PropertyName id);
    }

    // A reference to a scene object kept by name in a resolver's table, with
    // a default for when the table has no entry.
    [Serializable]
    [StructLayout(LayoutKind.Sequential)]
    public struct ExposedReference<T> where T : Object
    {
        public PropertyName exposedName;
        public Object defaultValue;

        // An entry that exists wins even when its object is gone.
        public T Resolve(IExposedPropertyTable resolver)
        {
            if (resolver != null)
            {
                bool idValid;
                Object result = resolver.GetReferenceValue(exposedName, out idValid);
                if (idValid)
                    return result as T;
            }
            return defaultValue as T;
        }
    }
}
