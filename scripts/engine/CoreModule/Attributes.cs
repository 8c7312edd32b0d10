using System;
using System.Collections.Generic;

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
        public readonly bool validate;
        public readonly int priority;

        public ContextMenu(string itemName) : this(itemName, false)
        {
        }

        public ContextMenu(string itemName, bool isValidateFunction) : this(itemName, isValidateFunction, 1000000)
        {
        }

        public ContextMenu(string itemName, bool isValidateFunction, int priority)
        {
            menuItem = itemName;
            validate = isValidateFunction;
            this.priority = priority;
        }
    }

    [AttributeUsage(AttributeTargets.Assembly)]
    public class AssemblyIsEditorAssembly : Attribute
    {
    }

    // A game object may hold one component of the marked class only.
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class SingleInstanceAttribute : Attribute
    {
    }

    // Components of these types are added with the marked one.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class ComponentRequirementAttribute : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public ComponentRequirementAttribute(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public ComponentRequirementAttribute(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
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
    public sealed class RunInEditModeAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Class, AllowMultiple = false)]
    public sealed class ComponentMenuAttribute : Attribute
    {
        readonly string m_AddComponentMenu;
        readonly int m_Ordering;

        public ComponentMenuAttribute(string menuName) : this(menuName, 0)
        {
        }

        public ComponentMenuAttribute(string menuName, int order)
        {
            m_AddComponentMenu = menuName;
            m_Ordering = order;
        }

        public string componentMenu { get { return m_AddComponentMenu; } }
        public int componentOrder { get { return m_Ordering; } }
    }

    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class AssetMenuAttribute : Attribute
    {
        public string menuName { get; set; }
        public string fileName { get; set; }
        public int order { get; set; }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class HideInInspector : Attribute
    {
    }

    // On a script component's image-effect method: it runs before the
    // transparent objects are drawn.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute
    {
    }

    // On a script component's image-effect method: it turns HDR into LDR.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public abstract class PropertyAttribute : Attribute
    {
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = true)]
    public class InspectorHeaderAttribute : PropertyAttribute
    {
        public readonly string header;

        public InspectorHeaderAttribute(string header)
        {
            this.header = header;
        }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public class InspectorTooltipAttribute : PropertyAttribute
    {
        public readonly string tooltip;

        public InspectorTooltipAttribute(string tooltip)
        {
            this.tooltip = tooltip;
        }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = true)]
    public class InspectorSpacingAttribute : PropertyAttribute
    {
        public readonly float height;

        public InspectorSpacingAttribute()
        {
            height = 8f;
        }

        public InspectorSpacingAttribute(float height)
        {
            this.height = height;
        }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public class TextLinesAttribute : PropertyAttribute
    {
        public readonly int minLines;
        public readonly int maxLines;

        public TextLinesAttribute(int minLines, int maxLines)
        {
            this.minLines = minLines;
            this.maxLines = maxLines;
        }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public class ColorFieldOptionsAttribute : PropertyAttribute
    {
        public bool showAlpha = true;
        public bool hdr = false;
        public float minBrightness = 0f;
        public float maxBrightness = 8f;
        public float minExposureValue = 0.125f;
        public float maxExposureValue = 3f;

        public ColorFieldOptionsAttribute(bool showAlpha, bool hdr, float minBrightness, float maxBrightness, float minExposureValue, float maxExposureValue)
        {
            this.showAlpha = showAlpha;
            this.hdr = hdr;
            this.minBrightness = minBrightness;
            this.maxBrightness = maxBrightness;
            this.minExposureValue = minExposureValue;
            this.maxExposureValue = maxExposureValue;
        }
    }

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class ValueRangeAttribute : Attribute
    {
        public readonly float min;
        public readonly float max;

        public ValueRangeAttribute(float min, float max)
        {
            this.min = min;
            this.max = max;
        }
    }

    [AttributeUsage(AttributeTargets.Class)]
    internal sealed class NativeClassNameAttribute : Attribute
    {
        public string QualifiedNativeName { get; set; }

        public NativeClassNameAttribute(string qualifiedCppName)
        {
            QualifiedNativeName = qualifiedCppName;
        }
    }

    [AttributeUsage(AttributeTargets.Class | AttributeTargets.Struct | AttributeTargets.Enum | AttributeTargets.Interface | AttributeTargets.Delegate)]
    internal sealed class FormerNamespaceAttribute : Attribute
    {
        public string OldNamespace { get; set; }
        public bool InDifferentAssembly { get; set; }

        public FormerNamespaceAttribute(string oldNamespace) : this(oldNamespace, false)
        {
        }

        public FormerNamespaceAttribute(string oldNamespace, bool inDifferentAssembly)
        {
            OldNamespace = oldNamespace;
            InDifferentAssembly = inDifferentAssembly;
        }
    }

    [AttributeUsage(AttributeTargets.All)]
    internal sealed class NativeUseAttribute : Attribute
    {
        public string Name { get; set; }
        public bool Optional { get; set; }

        public NativeUseAttribute(string name)
        {
            Name = name;
            Optional = false;
        }
    }

    [AttributeUsage(AttributeTargets.All)]
    internal sealed class NativeNameAttribute : Attribute
    {
        public string Name { get; set; }
    }

    internal enum TypeInferenceRules
    {
        TypeReferencedByFirstArgument = 0,
        TypeReferencedBySecondArgument = 1,
        ArrayOfTypeReferencedByFirstArgument = 2,
        TypeOfFirstArgument = 3,
    }

    [AttributeUsage(AttributeTargets.Method)]
    internal sealed class InferenceRuleAttribute : Attribute
    {
        readonly string m_Rule;

        public InferenceRuleAttribute(TypeInferenceRules rule) : this(rule.ToString())
        {
        }

        public InferenceRuleAttribute(string rule)
        {
            m_Rule = rule;
        }

        public override string ToString()
        {
            return m_Rule;
        }
    }

    // The default of an optional parameter of the script API, as its text.
    [AttributeUsage(AttributeTargets.Parameter)]
    internal sealed class ParameterDefaultAttribute : Attribute
    {
        readonly object m_Value;

        public ParameterDefaultAttribute(string value)
        {
            m_Value = value;
        }

        public object Value { get { return m_Value; } }

        public override bool Equals(object obj)
        {
            ParameterDefaultAttribute other = obj as ParameterDefaultAttribute;
            if (other == null)
                return false;
            if (m_Value == null)
                return other.Value == null;
            return m_Value.Equals(other.Value);
        }

        public override int GetHashCode()
        {
            return m_Value == null ? base.GetHashCode() : m_Value.GetHashCode();
        }
    }

    [AttributeUsage(AttributeTargets.Field)]
    internal sealed class AlignmentAttribute : Attribute
    {
        public int Alignment = 1;
    }

    // On static methods handed to native code as callbacks.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallback : Attribute
    {
        public MonoPInvokeCallback(Type type)
        {
        }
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

    // What the engine asks about script classes' attributes, once per class.
    internal static class AttributeHelperEngine
    {
        // The carrier nearest MonoBehaviour, so a base class's mark wins.
        internal static Type GetParentTypeDisallowingMultipleInclusion(Type type)
        {
            Stack<Type> chain = new Stack<Type>();
            while (type != null && type != typeof(MonoBehaviour))
            {
                chain.Push(type);
                type = type.BaseType;
            }
            while (chain.Count > 0)
            {
                Type candidate = chain.Pop();
                if (candidate.GetCustomAttributes(typeof(SingleInstanceAttribute), false).Length != 0)
                    return candidate;
            }
            return null;
        }

        // One requirement on a direct MonoBehaviour subclass comes back as
        // its three slots, empty ones included; anything else as a list of
        // the types given, the class's own before its bases'.
        internal static Type[] GetRequiredComponents(Type klass)
        {
            if (klass == null)
                return null;
            List<Type> required = null;
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                ComponentRequirementAttribute[] attributes = (ComponentRequirementAttribute[])klass.GetCustomAttributes(typeof(ComponentRequirementAttribute), false);
                Type next = klass.BaseType;
                foreach (ComponentRequirementAttribute attribute in attributes)
                {
                    if (required == null && attributes.Length == 1 && next == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
                klass = next;
            }
            return required == null ? null : required.ToArray();
        }

        internal static bool CheckIsEditorScript(Type klass)
        {
            while (klass != null && klass != typeof(MonoBehaviour))
            {
                if (klass.GetCustomAttributes(typeof(RunInEditModeAttribute), false).Length != 0)
                    return true;
                klass = klass.BaseType;
            }
            return false;
        }

        internal static int GetDefaultExecutionOrderFor(Type klass)
        {
            DefaultExecutionOrder attribute = GetCustomAttributeOfType<DefaultExecutionOrder>(klass);
            return attribute == null ? 0 : attribute.order;
        }

        static T GetCustomAttributeOfType<T>(Type klass) where T : Attribute
        {
            object[] attributes = klass.GetCustomAttributes(typeof(T), true);
            if (attributes == null || attributes.Length == 0)
                return null;
            return (T)attributes[0];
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
