using System;

namespace MiruxEngine
{
    // A script delegate Java code runs as a runnable.
    public delegate void AndroidJavaAction();

    // One Java object: its methods called with script arguments, the result
    // converted by the script result type. Nothing is cached per method:
    // every call builds its signature and looks the method up again.
    public class AndroidJavaInstance : IDisposable
    {
        const string kObjectPrefix = "Creating a Java object of the class ";
        internal const string kClassPrefix = "Looking up the Java class ";
        const string kClassClass = "java/lang/Class";
        const string kFindClassMethod = "forName";
        const string kResultMessage = "A Java result as the type '";
        const string kFieldMessage = "A Java field read as the type '";

        internal AndroidJavaGlobalRef objectRef;
        internal AndroidJavaGlobalRef classRef;

        public static bool debugLogging;
        static AndroidJavaType s_ClassClass;

        static AndroidJavaInstance()
        {
            debugLogging = false;
        }

        public AndroidJavaInstance(string className, params object[] args)
        {
            DebugLog(kObjectPrefix + className);
            if (args == null)
                args = new object[] { null };
            AndroidJavaInstance javaClass = LookupClassObject(className);
            try
            {
                classRef = new AndroidJavaGlobalRef(javaClass.RawObject());
                jvalue[] values = _AndroidJNIHelper.PackArguments(args);
                try
                {
                    // A constructor's signature closes with the void result.
                    string signature = _AndroidJNIHelper.SignatureOf(args);
                    IntPtr constructor = _AndroidJNIHelper.LookupConstructor(classRef, signature);
                    IntPtr instance = AndroidJNIChecked.NewObject(classRef, constructor, values);
                    objectRef = new AndroidJavaGlobalRef(instance);
                    AndroidJNIChecked.DeleteLocalRef(instance);
                }
                finally
                {
                    _AndroidJNIHelper.ReleaseArguments(args, values);
                }
            }
            finally
            {
                if (javaClass != null)
                    javaClass.Dispose();
            }
        }

        // The reference stays the caller's: the wrapper keeps global ones.
        public AndroidJavaInstance(IntPtr jobject) : this()
        {
            if (jobject == IntPtr.Zero)
                throw new Exception("A Java object wrapper needs a non-zero object reference.");
            IntPtr javaClass = AndroidJNIChecked.GetObjectClass(jobject);
            objectRef = new AndroidJavaGlobalRef(jobject);
            classRef = new AndroidJavaGlobalRef(javaClass);
            AndroidJNIChecked.DeleteLocalRef(javaClass);
        }

        internal AndroidJavaInstance()
        {
        }

        ~AndroidJavaInstance()
        {
            Dispose(true);
        }

        public void Dispose()
        {
            Dispose(true);
            GC.SuppressFinalize(this);
        }

        // Each holder deletes its global reference once, however often this runs.
        protected virtual void Dispose(bool disposing)
        {
            if (objectRef != null)
                objectRef.Dispose();
            if (classRef != null)
                classRef.Dispose();
        }

        public IntPtr RawObject()
        {
            return objectRef;
        }

        public IntPtr RawClass()
        {
            return classRef;
        }

        public void Invoke(string methodName, params object[] args)
        {
            if (args == null)
                args = new object[] { null };
            IntPtr method = _AndroidJNIHelper.LookupMethod(classRef, methodName, _AndroidJNIHelper.SignatureOf(args), false);
            jvalue[] values = _AndroidJNIHelper.PackArguments(args);
            try
            {
                AndroidJNIChecked.CallVoidMethod(objectRef, method, values);
            }
            finally
            {
                _AndroidJNIHelper.ReleaseArguments(args, values);
            }
        }

        public T Invoke<T>(string methodName, params object[] args)
        {
            if (args == null)
                args = new object[] { null };
            IntPtr method = AndroidJNIHelper.LookupMethod<T>(classRef, methodName, args, false);
            jvalue[] values = _AndroidJNIHelper.PackArguments(args);
            try
            {
                IntPtr instance = objectRef;
                Type type = typeof(T);
                if (AndroidJavaReflector.IsPrimitive(type))
                {
                    if (type == typeof(int))
                        return (T)(object)AndroidJNIChecked.CallIntMethod(instance, method, values);
                    if (type == typeof(bool))
                        return (T)(object)AndroidJNIChecked.CallBooleanMethod(instance, method, values);
                    if (type == typeof(byte))
                        return (T)(object)AndroidJNIChecked.CallByteMethod(instance, method, values);
                    if (type == typeof(short))
                        return (T)(object)AndroidJNIChecked.CallShortMethod(instance, method, values);
                    if (type == typeof(long))
                        return (T)(object)AndroidJNIChecked.CallLongMethod(instance, method, values);
                    if (type == typeof(float))
                        return (T)(object)AndroidJNIChecked.CallFloatMethod(instance, method, values);
                    if (type == typeof(double))
                        return (T)(object)AndroidJNIChecked.CallDoubleMethod(instance, method, values);
                    if (type == typeof(char))
                        return (T)(object)AndroidJNIChecked.CallCharMethod(instance, method, values);
                    return default(T);
                }
                if (type == typeof(string))
                    return (T)(object)AndroidJNIChecked.CallStringMethod(instance, method, values);
                if (type == typeof(AndroidJavaType) || type == typeof(AndroidJavaInstance) || AndroidJavaReflector.IsAssignableFrom(typeof(Array), type))
                    return ObjectResult<T>(AndroidJNIChecked.CallObjectMethod(instance, method, values));
                throw new Exception(kResultMessage + type + _AndroidJNIHelper.kUnsupportedClosing);
            }
            finally
            {
                _AndroidJNIHelper.ReleaseArguments(args, values);
            }
        }

        public T InvokeStatic<T>(string methodName, params object[] args)
        {
            if (args == null)
                args = new object[] { null };
            IntPtr method = AndroidJNIHelper.LookupMethod<T>(classRef, methodName, args, true);
            jvalue[] values = _AndroidJNIHelper.PackArguments(args);
            try
            {
                IntPtr javaClass = classRef;
                Type type = typeof(T);
                if (AndroidJavaReflector.IsPrimitive(type))
                {
                    if (type == typeof(int))
                        return (T)(object)AndroidJNIChecked.CallStaticIntMethod(javaClass, method, values);
                    if (type == typeof(bool))
                        return (T)(object)AndroidJNIChecked.CallStaticBooleanMethod(javaClass, method, values);
                    if (type == typeof(byte))
                        return (T)(object)AndroidJNIChecked.CallStaticByteMethod(javaClass, method, values);
                    if (type == typeof(short))
                        return (T)(object)AndroidJNIChecked.CallStaticShortMethod(javaClass, method, values);
                    if (type == typeof(long))
                        return (T)(object)AndroidJNIChecked.CallStaticLongMethod(javaClass, method, values);
                    if (type == typeof(float))
                        return (T)(object)AndroidJNIChecked.CallStaticFloatMethod(javaClass, method, values);
                    if (type == typeof(double))
                        return (T)(object)AndroidJNIChecked.CallStaticDoubleMethod(javaClass, method, values);
                    if (type == typeof(char))
                        return (T)(object)AndroidJNIChecked.CallStaticCharMethod(javaClass, method, values);
                    return default(T);
                }
                if (type == typeof(string))
                    return (T)(object)AndroidJNIChecked.CallStaticStringMethod(javaClass, method, values);
                if (type == typeof(AndroidJavaType) || type == typeof(AndroidJavaInstance) || AndroidJavaReflector.IsAssignableFrom(typeof(Array), type))
                    return ObjectResult<T>(AndroidJNIChecked.CallStaticObjectMethod(javaClass, method, values));
                throw new Exception(kResultMessage + type + _AndroidJNIHelper.kUnsupportedClosing);
            }
            finally
            {
                _AndroidJNIHelper.ReleaseArguments(args, values);
            }
        }

        public T ReadStaticField<T>(string fieldName)
        {
            IntPtr field = AndroidJNIHelper.LookupField<T>(classRef, fieldName, true);
            IntPtr javaClass = classRef;
            Type type = typeof(T);
            if (AndroidJavaReflector.IsPrimitive(type))
            {
                if (type == typeof(int))
                    return (T)(object)AndroidJNIChecked.GetStaticIntField(javaClass, field);
                if (type == typeof(bool))
                    return (T)(object)AndroidJNIChecked.GetStaticBooleanField(javaClass, field);
                if (type == typeof(byte))
                    return (T)(object)AndroidJNIChecked.GetStaticByteField(javaClass, field);
                if (type == typeof(short))
                    return (T)(object)AndroidJNIChecked.GetStaticShortField(javaClass, field);
                if (type == typeof(long))
                    return (T)(object)AndroidJNIChecked.GetStaticLongField(javaClass, field);
                if (type == typeof(float))
                    return (T)(object)AndroidJNIChecked.GetStaticFloatField(javaClass, field);
                if (type == typeof(double))
                    return (T)(object)AndroidJNIChecked.GetStaticDoubleField(javaClass, field);
                if (type == typeof(char))
                    return (T)(object)AndroidJNIChecked.GetStaticCharField(javaClass, field);
                return default(T);
            }
            if (type == typeof(string))
                return (T)(object)AndroidJNIChecked.GetStaticStringField(javaClass, field);
            if (type == typeof(AndroidJavaType) || type == typeof(AndroidJavaInstance) || AndroidJavaReflector.IsAssignableFrom(typeof(Array), type))
                return ObjectResult<T>(AndroidJNIChecked.GetStaticObjectField(javaClass, field));
            throw new Exception(kFieldMessage + type + _AndroidJNIHelper.kUnsupportedClosing);
        }

        // An object result as T (a class or object wrapper, or a script
        // array); a zero result is null. The local reference goes in every case.
        static T ObjectResult<T>(IntPtr result)
        {
            if (result == IntPtr.Zero)
                return default(T);
            Type type = typeof(T);
            if (type == typeof(AndroidJavaType))
                return (T)(object)WrapClassRef(result);
            if (type == typeof(AndroidJavaInstance))
                return (T)(object)WrapObjectRef(result);
            try
            {
                return AndroidJNIHelper.FromJavaArray<T>(result);
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(result);
            }
        }

        internal static void DebugLog(string text)
        {
            if (debugLogging)
                Debug.Log(text);
        }

        // The Java class object of a class named with slashes or dots.
        internal static AndroidJavaInstance LookupClassObject(string className)
        {
            object[] arguments = { className.Replace('/', '.') };
            return ClassClass.InvokeStatic<AndroidJavaInstance>(kFindClassMethod, arguments);
        }

        // Made on first use and kept; nothing is kept when it cannot be made.
        internal static AndroidJavaType ClassClass
        {
            get
            {
                if (s_ClassClass == null)
                    s_ClassClass = new AndroidJavaType(AndroidJNIChecked.FindClass(kClassClass));
                return s_ClassClass;
            }
        }

        // Wrappers over a local reference, which they delete.
        internal static AndroidJavaInstance WrapObjectRef(IntPtr local)
        {
            try
            {
                return new AndroidJavaInstance(local);
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(local);
            }
        }

        internal static AndroidJavaType WrapClassRef(IntPtr local)
        {
            try
            {
                return new AndroidJavaType(local);
            }
            finally
            {
                AndroidJNIChecked.DeleteLocalRef(local);
            }
        }
    }

    // One Java class: its static methods and fields. It wraps no object.
    public class AndroidJavaType : AndroidJavaInstance
    {
        public AndroidJavaType(string className) : base()
        {
            DebugLog(kClassPrefix + className);
            AndroidJavaInstance javaClass = LookupClassObject(className);
            try
            {
                classRef = new AndroidJavaGlobalRef(javaClass.RawObject());
                objectRef = new AndroidJavaGlobalRef(IntPtr.Zero);
            }
            finally
            {
                if (javaClass != null)
                    javaClass.Dispose();
            }
        }

        // The reference stays the caller's.
        public AndroidJavaType(IntPtr jclass) : base()
        {
            if (jclass == IntPtr.Zero)
                throw new Exception("A Java class wrapper needs a non-zero class reference.");
            classRef = new AndroidJavaGlobalRef(jclass);
            objectRef = new AndroidJavaGlobalRef(IntPtr.Zero);
        }
    }

    // A script object Java code sees through a Java interface. The Java
    // object standing for it is made once, on first use.
    public class AndroidJavaProxy
    {
        const string kProxyClass = "com/mirux/player/ScriptProxy";
        const string kProxyMethod = "create";
        const string kProxySignature = "(JLjava/lang/Class;)Ljava/lang/Object;";

        public readonly AndroidJavaType javaInterface;
        internal AndroidJavaInstance proxyObject;

        // Looked up for the native proxy factory; nothing here reads them.
        internal static readonly AndroidJavaGlobalRef s_ProxyClass;
        internal static readonly IntPtr s_ProxyMethod;

        static AndroidJavaProxy()
        {
            IntPtr proxyClass = AndroidJNIChecked.FindClass(kProxyClass);
            s_ProxyClass = new AndroidJavaGlobalRef(proxyClass);
            s_ProxyMethod = _AndroidJNIHelper.LookupMethod(s_ProxyClass, kProxyMethod, kProxySignature, true);
        }

        public AndroidJavaProxy(string javaInterface) : this(new AndroidJavaType(javaInterface))
        {
        }

        public AndroidJavaProxy(AndroidJavaType javaInterface)
        {
            this.javaInterface = javaInterface;
        }

        public AndroidJavaInstance GetProxyObject()
        {
            if (proxyObject != null)
                return proxyObject;
            IntPtr proxy = AndroidJNIHelper.CreateJavaProxy(this);
            proxyObject = AndroidJavaInstance.WrapObjectRef(proxy);
            return proxyObject;
        }
    }

    // Carries an action to Java as a runnable; the Java side runs it.
    internal sealed class AndroidJavaActionProxy : AndroidJavaProxy
    {
        const string kRunnableInterface = "java.lang.Runnable";

        internal readonly AndroidJavaAction action;

        public AndroidJavaActionProxy(AndroidJavaAction action) : base(kRunnableInterface)
        {
            this.action = action;
        }
    }
}
