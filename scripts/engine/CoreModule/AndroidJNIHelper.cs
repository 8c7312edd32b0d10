using System;
using System.Runtime.CompilerServices;
using System.Text;

namespace MiruxEngine
{
    // Script values turned into what the native interface needs: type
    // signatures, argument unions, Java arrays and member IDs. Every table
    // here that dispatches on a primitive type tests Int32, Boolean, Byte,
    // Int16, Int64, Single, Double and Char, in that order; the other
    // primitive types have no Java counterpart.
    internal static class _AndroidJNIHelper
    {
        const string kObjectSignature = "Ljava/lang/Object;";
        const string kStringSignature = "Ljava/lang/String;";
        const string kClassSignature = "Ljava/lang/Class;";
        const string kRunnableSignature = "Ljava/lang/Runnable;";
        const string kObjectTypePrefix = "L";
        const string kObjectTypeSuffix = ";";
        const string kVoidClosing = ")V";
        // No signature letter: a lookup with it finds nothing.
        const string kNoSignature = "?";

        const string kStringClass = "java/lang/String";
        const string kObjectClass = "java/lang/Object";
        const string kConstructorName = "<init>";
        const string kClassNameMethod = "getName";
        const string kObjectClassMethod = "getClass";

        internal const string kUnsupportedClosing = "' has no Java counterpart.";

        public static string SignatureOf(object value)
        {
            if (value == null)
                return kObjectSignature;
            Type type = value as Type ?? value.GetType();
            if (AndroidJavaReflector.IsPrimitive(type))
            {
                if (type == typeof(int))
                    return "I";
                if (type == typeof(bool))
                    return "Z";
                if (type == typeof(byte))
                    return "B";
                if (type == typeof(short))
                    return "S";
                if (type == typeof(long))
                    return "J";
                if (type == typeof(float))
                    return "F";
                if (type == typeof(double))
                    return "D";
                if (type == typeof(char))
                    return "C";
                return kNoSignature;
            }
            if (type == typeof(string))
                return kStringSignature;
            AndroidJavaProxy proxy = value as AndroidJavaProxy;
            if (proxy != null)
            {
                // The temporary wrapper is left to its finaliser.
                AndroidJavaInstance javaInterface = new AndroidJavaInstance(proxy.javaInterface.RawClass());
                return ObjectTypeSignature(javaInterface.Invoke<string>(kClassNameMethod, new object[0]));
            }
            if (type == typeof(AndroidJavaAction))
                return kRunnableSignature;
            if (type == typeof(AndroidJavaType))
                return kClassSignature;
            if (type == typeof(AndroidJavaInstance))
            {
                if (value == (object)type)
                    return kObjectSignature;
                AndroidJavaInstance javaClass = ((AndroidJavaInstance)value).Invoke<AndroidJavaInstance>(kObjectClassMethod, new object[0]);
                try
                {
                    return ObjectTypeSignature(javaClass.Invoke<string>(kClassNameMethod, new object[0]));
                }
                finally
                {
                    if (javaClass != null)
                        javaClass.Dispose();
                }
            }
            // System.Array itself is no array type and falls through.
            if (AndroidJavaReflector.IsAssignableFrom(typeof(Array), type) && type.IsArray)
            {
                if (type.GetArrayRank() != 1)
                    throw new Exception("Java arrays have one dimension: an array of several dimensions cannot be passed.");
                return "[" + SignatureOf((object)type.GetElementType());
            }
            throw new Exception("There is no Java signature for the type '" + type + "' (value '" + value + "', given as "
                + (value == (object)type ? "a type" : "a value") + ").");
        }

        // Java answers a class's name with dots ("java.lang.String") and an
        // array class's name as its descriptor already ("[Ljava.lang.String;");
        // the native interface wants slashes in both.
        internal static string ObjectTypeSignature(string javaName)
        {
            if (javaName == null)
                return kObjectTypePrefix + kObjectTypeSuffix;
            string slashed = javaName.Replace('.', '/');
            return slashed.StartsWith("[") ? slashed : kObjectTypePrefix + slashed + kObjectTypeSuffix;
        }

        public static string SignatureOf(object[] arguments)
        {
            StringBuilder signature = ArgumentSignatures(arguments);
            signature.Append(kVoidClosing);
            return signature.ToString();
        }

        public static string SignatureOf<T>(object[] arguments)
        {
            StringBuilder signature = ArgumentSignatures(arguments);
            signature.Append(')');
            signature.Append(SignatureOf((object)typeof(T)));
            return signature.ToString();
        }

        static StringBuilder ArgumentSignatures(object[] arguments)
        {
            int count = arguments.Length;
            StringBuilder signature = new StringBuilder("(");
            for (int i = 0; i < count; i++)
                signature.Append(SignatureOf(arguments[i]));
            return signature;
        }

        public static jvalue[] PackArguments(object[] arguments)
        {
            jvalue[] values = new jvalue[arguments.GetLength(0)];
            for (int i = 0; i < arguments.Length; i++)
            {
                object argument = arguments[i];
                if (argument == null)
                {
                    values[i].l = IntPtr.Zero;
                    continue;
                }
                Type type = argument.GetType();
                if (AndroidJavaReflector.IsPrimitive(type))
                {
                    if (type == typeof(int))
                        values[i].i = (int)argument;
                    else if (type == typeof(bool))
                        values[i].z = (bool)argument;
                    else if (type == typeof(byte))
                        values[i].b = (byte)argument;
                    else if (type == typeof(short))
                        values[i].s = (short)argument;
                    else if (type == typeof(long))
                        values[i].j = (long)argument;
                    else if (type == typeof(float))
                        values[i].f = (float)argument;
                    else if (type == typeof(double))
                        values[i].d = (double)argument;
                    else if (type == typeof(char))
                        values[i].c = (char)argument;
                }
                else if (type == typeof(string))
                    values[i].l = AndroidJNIChecked.NewStringUTF((string)argument);
                else if (argument is AndroidJavaType)
                    values[i].l = ((AndroidJavaType)argument).RawClass();
                else if (argument is AndroidJavaInstance)
                    values[i].l = ((AndroidJavaInstance)argument).RawObject();
                else if (argument is Array)
                    values[i].l = ToJavaArray((Array)argument);
                else if (argument is AndroidJavaProxy)
                    values[i].l = ((AndroidJavaProxy)argument).GetProxyObject().RawObject();
                else if (type == typeof(AndroidJavaAction))
                    values[i].l = MakeJavaRunnable((AndroidJavaAction)argument);
                else
                    throw new Exception("An argument of the type '" + type + kUnsupportedClosing);
            }
            return values;
        }

        // Only the references PackArguments made: those of wrappers and
        // proxies belong to their holders.
        public static void ReleaseArguments(object[] arguments, jvalue[] values)
        {
            for (int i = 0; i < arguments.Length; i++)
            {
                object argument = arguments[i];
                if (argument == null)
                    continue;
                Type type = argument.GetType();
                if (type == typeof(string) || type == typeof(AndroidJavaAction) || argument is Array)
                    AndroidJNIChecked.DeleteLocalRef(values[i].l);
            }
        }

        public static IntPtr ToJavaArray(Array array)
        {
            Type element = array.GetType().GetElementType();
            if (AndroidJavaReflector.IsPrimitive(element))
            {
                if (element == typeof(int))
                    return AndroidJNIChecked.ToIntArray((int[])array);
                if (element == typeof(bool))
                    return AndroidJNIChecked.ToBooleanArray((bool[])array);
                if (element == typeof(byte))
                    return AndroidJNIChecked.ToByteArray((byte[])array);
                if (element == typeof(short))
                    return AndroidJNIChecked.ToShortArray((short[])array);
                if (element == typeof(long))
                    return AndroidJNIChecked.ToLongArray((long[])array);
                if (element == typeof(float))
                    return AndroidJNIChecked.ToFloatArray((float[])array);
                if (element == typeof(double))
                    return AndroidJNIChecked.ToDoubleArray((double[])array);
                if (element == typeof(char))
                    return AndroidJNIChecked.ToCharArray((char[])array);
                return IntPtr.Zero;
            }
            if (element == typeof(string))
            {
                int count = array.GetLength(0);
                IntPtr stringClass = AndroidJNIChecked.FindClass(kStringClass);
                try
                {
                    IntPtr result = AndroidJNI.NewObjectArray(count, stringClass, IntPtr.Zero);
                    for (int i = 0; i < count; i++)
                    {
                        IntPtr text = AndroidJNIChecked.NewStringUTF((string)array.GetValue(i));
                        AndroidJNI.SetObjectArrayElement(result, i, text);
                        AndroidJNIChecked.DeleteLocalRef(text);
                    }
                    return result;
                }
                finally
                {
                    AndroidJNIChecked.DeleteLocalRef(stringClass);
                }
            }
            if (element == typeof(AndroidJavaInstance))
            {
                int count = array.GetLength(0);
                IntPtr[] references = new IntPtr[count];
                IntPtr objectClass = AndroidJNIChecked.FindClass(kObjectClass);
                try
                {
                    // The elements' class when they share one, the root
                    // object class when they differ, zero when all are null.
                    IntPtr elementClass = IntPtr.Zero;
                    for (int i = 0; i < count; i++)
                    {
                        AndroidJavaInstance instance = (AndroidJavaInstance)array.GetValue(i);
                        if (instance == null)
                            continue;
                        references[i] = instance.RawObject();
                        IntPtr instanceClass = instance.RawClass();
                        if (instanceClass != elementClass)
                            elementClass = elementClass == IntPtr.Zero ? instanceClass : objectClass;
                    }
                    return AndroidJNIChecked.ToObjectArray(references, elementClass);
                }
                finally
                {
                    AndroidJNIChecked.DeleteLocalRef(objectClass);
                }
            }
            throw new Exception("A Java array of elements of the type '" + element + kUnsupportedClosing);
        }

        // The Java array's own reference stays the caller's.
        public static T FromJavaArray<T>(IntPtr array)
        {
            Type element = typeof(T).GetElementType();
            if (AndroidJavaReflector.IsPrimitive(element))
            {
                if (element == typeof(int))
                    return (T)(object)AndroidJNIChecked.FromIntArray(array);
                if (element == typeof(bool))
                    return (T)(object)AndroidJNIChecked.FromBooleanArray(array);
                if (element == typeof(byte))
                    return (T)(object)AndroidJNIChecked.FromByteArray(array);
                if (element == typeof(short))
                    return (T)(object)AndroidJNIChecked.FromShortArray(array);
                if (element == typeof(long))
                    return (T)(object)AndroidJNIChecked.FromLongArray(array);
                if (element == typeof(float))
                    return (T)(object)AndroidJNIChecked.FromFloatArray(array);
                if (element == typeof(double))
                    return (T)(object)AndroidJNIChecked.FromDoubleArray(array);
                if (element == typeof(char))
                    return (T)(object)AndroidJNIChecked.FromCharArray(array);
                return default(T);
            }
            if (element == typeof(string))
            {
                int count = AndroidJNIChecked.GetArrayLength(array);
                string[] result = new string[count];
                for (int i = 0; i < count; i++)
                {
                    IntPtr text = AndroidJNI.GetObjectArrayElement(array, i);
                    try
                    {
                        result[i] = AndroidJNIChecked.GetStringUTFChars(text);
                    }
                    finally
                    {
                        AndroidJNIChecked.DeleteLocalRef(text);
                    }
                }
                return (T)(object)result;
            }
            if (element == typeof(AndroidJavaInstance))
            {
                int count = AndroidJNIChecked.GetArrayLength(array);
                AndroidJavaInstance[] result = new AndroidJavaInstance[count];
                for (int i = 0; i < count; i++)
                {
                    IntPtr instance = AndroidJNI.GetObjectArrayElement(array, i);
                    try
                    {
                        result[i] = new AndroidJavaInstance(instance);
                    }
                    finally
                    {
                        AndroidJNIChecked.DeleteLocalRef(instance);
                    }
                }
                return (T)(object)result;
            }
            throw new Exception("Elements of the type '" + element + kUnsupportedClosing);
        }

        // Each lookup asks the reflection support class first; only when that
        // throws does it fall back to the plain lookup, and when that finds
        // nothing the first exception leaves.
        public static IntPtr LookupConstructor(IntPtr javaClass, string signature)
        {
            IntPtr member = IntPtr.Zero;
            try
            {
                try
                {
                    member = AndroidJavaReflector.ConstructorMember(javaClass, signature);
                    return AndroidJNIChecked.FromReflectedMethod(member);
                }
                catch (Exception)
                {
                    IntPtr id = AndroidJNIChecked.GetMethodID(javaClass, kConstructorName, signature);
                    if (id != IntPtr.Zero)
                        return id;
                    throw;
                }
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(member);
            }
        }

        public static IntPtr LookupConstructor(IntPtr javaClass, object[] arguments)
        {
            return LookupConstructor(javaClass, SignatureOf(arguments));
        }

        public static IntPtr LookupMethod(IntPtr javaClass, string methodName, string signature, bool isStatic)
        {
            IntPtr member = IntPtr.Zero;
            try
            {
                try
                {
                    member = AndroidJavaReflector.MethodMember(javaClass, methodName, signature, isStatic);
                    return AndroidJNIChecked.FromReflectedMethod(member);
                }
                catch (Exception)
                {
                    IntPtr id = LookupMethodDirect(javaClass, methodName, signature, isStatic);
                    if (id != IntPtr.Zero)
                        return id;
                    throw;
                }
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(member);
            }
        }

        public static IntPtr LookupMethod(IntPtr javaClass, string methodName, object[] arguments, bool isStatic)
        {
            return LookupMethod(javaClass, methodName, SignatureOf(arguments), isStatic);
        }

        public static IntPtr LookupMethodDirect(IntPtr javaClass, string methodName, string signature, bool isStatic)
        {
            try
            {
                return isStatic ? AndroidJNIChecked.GetStaticMethodID(javaClass, methodName, signature)
                                : AndroidJNIChecked.GetMethodID(javaClass, methodName, signature);
            }
            catch (Exception)
            {
                return IntPtr.Zero;
            }
        }

        public static IntPtr LookupField(IntPtr javaClass, string fieldName, string signature, bool isStatic)
        {
            IntPtr member = IntPtr.Zero;
            try
            {
                try
                {
                    member = AndroidJavaReflector.FieldMember(javaClass, fieldName, signature, isStatic);
                    return AndroidJNIChecked.FromReflectedField(member);
                }
                catch (Exception)
                {
                    IntPtr id = isStatic ? AndroidJNIChecked.GetStaticFieldID(javaClass, fieldName, signature)
                                         : AndroidJNIChecked.GetFieldID(javaClass, fieldName, signature);
                    if (id != IntPtr.Zero)
                        return id;
                    throw;
                }
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(member);
            }
        }

        // The caller owns the returned local reference.
        public static IntPtr MakeJavaRunnable(AndroidJavaAction action)
        {
            return AndroidJNIHelper.CreateJavaProxy(new AndroidJavaActionProxy(action));
        }
    }

    // What scripts call; the work is _AndroidJNIHelper's.
    public static class AndroidJNIHelper
    {
        public static IntPtr LookupConstructor(IntPtr javaClass, string signature)
        {
            return _AndroidJNIHelper.LookupConstructor(javaClass, signature);
        }

        public static IntPtr LookupConstructor(IntPtr javaClass, object[] arguments)
        {
            return _AndroidJNIHelper.LookupConstructor(javaClass, arguments);
        }

        public static IntPtr LookupMethod(IntPtr javaClass, string methodName, string signature, bool isStatic)
        {
            return _AndroidJNIHelper.LookupMethod(javaClass, methodName, signature, isStatic);
        }

        public static IntPtr LookupMethod(IntPtr javaClass, string methodName, object[] arguments, bool isStatic)
        {
            return _AndroidJNIHelper.LookupMethod(javaClass, methodName, arguments, isStatic);
        }

        public static IntPtr LookupMethod<T>(IntPtr javaClass, string methodName, object[] arguments, bool isStatic)
        {
            return LookupMethod(javaClass, methodName, _AndroidJNIHelper.SignatureOf<T>(arguments), isStatic);
        }

        public static IntPtr LookupField(IntPtr javaClass, string fieldName, string signature, bool isStatic)
        {
            return _AndroidJNIHelper.LookupField(javaClass, fieldName, signature, isStatic);
        }

        public static IntPtr LookupField<T>(IntPtr javaClass, string fieldName, bool isStatic)
        {
            return LookupField(javaClass, fieldName, _AndroidJNIHelper.SignatureOf((object)typeof(T)), isStatic);
        }

        public static IntPtr MakeJavaRunnable(AndroidJavaAction action)
        {
            return _AndroidJNIHelper.MakeJavaRunnable(action);
        }

        public static jvalue[] PackArguments(object[] arguments)
        {
            return _AndroidJNIHelper.PackArguments(arguments);
        }

        public static void ReleaseArguments(object[] arguments, jvalue[] values)
        {
            _AndroidJNIHelper.ReleaseArguments(arguments, values);
        }

        public static T FromJavaArray<T>(IntPtr array)
        {
            return _AndroidJNIHelper.FromJavaArray<T>(array);
        }

        public static IntPtr CreateJavaProxy(AndroidJavaProxy proxy)
        {
            IntPtr value = IntPtr.Zero;
            INTERNAL_CALL_CreateJavaProxy(proxy, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_CreateJavaProxy(AndroidJavaProxy proxy, out IntPtr value);
    }

    // Member lookup through the player's Java reflection support class,
    // whose static methods answer reflection member objects; and the two
    // type tests the bridge uses.
    internal static class AndroidJavaReflector
    {
        const string kSupportClass = "com/mirux/player/ScriptReflection";
        const string kConstructorMemberMethod = "constructorMember";
        const string kConstructorMemberSignature = "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Constructor;";
        const string kMethodMemberMethod = "methodMember";
        const string kMethodMemberSignature = "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Method;";
        const string kFieldMemberMethod = "fieldMember";
        const string kFieldMemberSignature = "(Ljava/lang/Class;Ljava/lang/String;Ljava/lang/String;Z)Ljava/lang/reflect/Field;";
        const string kProxyInstanceMethod = "newProxyInstance";
        const string kProxyInstanceSignature = "(JLjava/lang/Class;)Ljava/lang/Object;";

        static readonly AndroidJavaGlobalRef supportClass;
        static readonly IntPtr s_ConstructorMember;
        static readonly IntPtr s_MethodMember;
        static readonly IntPtr s_FieldMember;
        // Kept for the proxy factory; nothing here calls it.
        internal static readonly IntPtr s_ProxyInstance;

        static AndroidJavaReflector()
        {
            supportClass = new AndroidJavaGlobalRef(AndroidJNIChecked.FindClass(kSupportClass));
            s_ConstructorMember = StaticMethodOf(kSupportClass, kConstructorMemberMethod, kConstructorMemberSignature);
            s_MethodMember = StaticMethodOf(kSupportClass, kMethodMemberMethod, kMethodMemberSignature);
            s_FieldMember = StaticMethodOf(kSupportClass, kFieldMemberMethod, kFieldMemberSignature);
            s_ProxyInstance = StaticMethodOf(kSupportClass, kProxyInstanceMethod, kProxyInstanceSignature);
        }

        public static bool IsPrimitive(Type type)
        {
            return type.IsPrimitive;
        }

        public static bool IsAssignableFrom(Type type, Type other)
        {
            return type.IsAssignableFrom(other);
        }

        public static IntPtr StaticMethodOf(string className, string methodName, string signature)
        {
            IntPtr javaClass = AndroidJNIChecked.FindClass(className);
            try
            {
                return AndroidJNIChecked.GetStaticMethodID(javaClass, methodName, signature);
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(javaClass);
            }
        }

        public static IntPtr ConstructorMember(IntPtr javaClass, string signature)
        {
            jvalue[] arguments = new jvalue[2];
            arguments[0].l = javaClass;
            try
            {
                arguments[1].l = AndroidJNIChecked.NewStringUTF(signature);
                return AndroidJNIChecked.CallStaticObjectMethod(supportClass, s_ConstructorMember, arguments);
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(arguments[1].l);
            }
        }

        public static IntPtr MethodMember(IntPtr javaClass, string methodName, string signature, bool isStatic)
        {
            return MemberOf(s_MethodMember, javaClass, methodName, signature, isStatic);
        }

        public static IntPtr FieldMember(IntPtr javaClass, string fieldName, string signature, bool isStatic)
        {
            return MemberOf(s_FieldMember, javaClass, fieldName, signature, isStatic);
        }

        static IntPtr MemberOf(IntPtr memberMethod, IntPtr javaClass, string name, string signature, bool isStatic)
        {
            jvalue[] arguments = new jvalue[4];
            arguments[0].l = javaClass;
            arguments[3].z = isStatic;
            try
            {
                arguments[1].l = AndroidJNIChecked.NewStringUTF(name);
                arguments[2].l = AndroidJNIChecked.NewStringUTF(signature);
                return AndroidJNIChecked.CallStaticObjectMethod(supportClass, memberMethod, arguments);
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(arguments[1].l);
                AndroidJNIChecked.DeleteLocalRef(arguments[2].l);
            }
        }
    }
}
