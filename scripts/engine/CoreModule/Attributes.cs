using System;

namespace MiruxEngine
{
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class SerializeField : Attribute
    {
    }

    // Serializes the private fields of the class it marks.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class SerializePrivateVariables : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class)]
    public sealed class PreferBinarySerialization : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Method, AllowMultiple = true)]
    public sealed class ContextMenu : Attribute
    {
        public readonly string menuItem;

        public ContextMenu(string itemName)
        {
            menuItem = itemName;
        }
    }

    [AttributeUsage(AttributeTargets.Assembly)]
    public class AssemblyIsEditorAssembly : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public class DefaultExecutionOrder : Attribute
    {
        public int order { get; private set; }

        public DefaultExecutionOrder(int order)
        {
            this.order = order;
        }
    }

    [AttributeUsage(AttributeTargets.Class)]
    public class ExecuteInEditMode : Attribute
    {
    }

    public enum RuntimeInitializeLoadType
    {
        AfterSceneLoad = 0,
        BeforeSceneLoad = 1,
    }

    // Marks a static parameterless method that the engine calls once when the
    // game starts, before or after the first scene loads.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public class RuntimeInitializeOnLoadMethodAttribute : Attribute
    {
        public RuntimeInitializeLoadType loadType { get; private set; }

        public RuntimeInitializeOnLoadMethodAttribute()
        {
            loadType = RuntimeInitializeLoadType.AfterSceneLoad;
        }

        public RuntimeInitializeOnLoadMethodAttribute(RuntimeInitializeLoadType loadType)
        {
            this.loadType = loadType;
        }
    }

    // What the engine asks about script classes' attributes.
    internal static class AttributeHelperEngine
    {
        internal static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Type result = null;
            while (type != null && type != typeof(MonoBehaviour))
            {
                if (Attribute.IsDefined(type, typeof(DisallowMultipleComponent), false))
                    result = type;
                type = type.BaseType;
            }
            return result;
        }

        internal static Type[] GetRequiredComponents(Type klass)
        {
            System.Collections.Generic.List<Type> required = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                object[] attributes = klass.GetCustomAttributes(typeof(RequireComponent), false);
                for (int i = 0; i < attributes.Length; i++)
                {
                    RequireComponent attribute = (RequireComponent)attributes[i];
                    if (required == null)
                        required = new System.Collections.Generic.List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
                klass = klass.BaseType;
            }
            return required == null ? null : required.ToArray();
        }

        internal static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }

        internal static int GetDefaultExecutionOrderFor(Type klass)
        {
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), true);
            return attributes.Length == 0 ? 0 : ((DefaultExecutionOrder)attributes[0]).order;
        }
    }
}

namespace MiruxEngine.Serialization
{
    [AttributeUsage(AttributeTargets.Field, AllowMultiple = true, Inherited = false)]
    public class FormerlySerializedAsAttribute : Attribute
    {
        readonly string m_oldName;

        public FormerlySerializedAsAttribute(string oldName)
        {
            m_oldName = oldName;
        }

        public string oldName { get { return m_oldName; } }
    }
}

namespace MiruxEngine.Collections
{
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class ReadOnlyAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class WriteOnlyAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class ReadWriteAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class DeallocateOnJobCompletionAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Struct)]
    public sealed class NativeContainerAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Struct)]
    public sealed class NativeContainerSupportsAtomicWriteAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Struct)]
    public sealed class NativeContainerSupportsMinMaxWriteRestrictionAttribute : Attribute
    {
    }
}
