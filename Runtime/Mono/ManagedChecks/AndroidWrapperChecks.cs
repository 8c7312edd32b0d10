using System;
using System.Reflection;
using MiruxEngine;

namespace MiruxTests
{
    // Signatures, argument unions, arrays and lookups of the Android bridge,
    // and the Java object and class wrappers, over this platform's natives
    // (which answer zero, so every Java class lookup by name fails).
    public static class AndroidWrapperChecks
    {
        const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;
        const string kNoClass = "A Java class wrapper needs a non-zero class reference.";
        const string kNoObject = "A Java object wrapper needs a non-zero object reference.";

        enum Tint
        {
            Red = 1,
        }

        class DerivedType : AndroidJavaType
        {
            public DerivedType() : base(new IntPtr(3))
            {
            }
        }

        static Type Helper
        {
            get { return typeof(AndroidJNI).Assembly.GetType("MiruxEngine._AndroidJNIHelper", true); }
        }

        static object Run(MethodInfo method, params object[] arguments)
        {
            try
            {
                return method.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e.InnerException).Throw();
                throw;
            }
        }

        static MethodInfo HelperMethod(string name, params Type[] parameters)
        {
            foreach (MethodInfo method in Helper.GetMethods(kAll))
            {
                if (method.Name != name || method.IsGenericMethodDefinition)
                    continue;
                ParameterInfo[] declared = method.GetParameters();
                bool same = declared.Length == parameters.Length;
                for (int i = 0; same && i < declared.Length; i++)
                    same = declared[i].ParameterType == parameters[i];
                if (same)
                    return method;
            }
            throw new CheckFailure("no _AndroidJNIHelper." + name);
        }

        static string SignatureOfValue(object value)
        {
            return (string)Run(HelperMethod("SignatureOf", typeof(object)), value);
        }

        static string SignatureOfArguments(object[] arguments)
        {
            return (string)Run(HelperMethod("SignatureOf", typeof(object[])), new object[] { arguments });
        }

        static string SignatureOfMethod<T>(object[] arguments)
        {
            foreach (MethodInfo method in Helper.GetMethods(kAll))
                if (method.Name == "SignatureOf" && method.IsGenericMethodDefinition)
                    return (string)Run(method.MakeGenericMethod(typeof(T)), new object[] { arguments });
            throw new CheckFailure("no SignatureOf<T>");
        }

        static void SetReference(object holder, long reference)
        {
            holder.GetType().GetField("reference", kAll).SetValue(holder, new IntPtr(reference));
        }

        static object HolderOf(AndroidJavaInstance wrapper, string field)
        {
            return typeof(AndroidJavaInstance).GetField(field, kAll).GetValue(wrapper);
        }

        public static void SignaturesFollowTheJniGrammar()
        {
            object[,] cases =
            {
                { null, "Ljava/lang/Object;" },
                { typeof(AndroidJavaInstance), "Ljava/lang/Object;" },
                { 5, "I" }, { true, "Z" }, { (byte)1, "B" }, { (short)1, "S" }, { 1L, "J" }, { 1f, "F" }, { 1.0, "D" }, { 'c', "C" },
                { typeof(int), "I" }, { typeof(char), "C" },
                { (ushort)1, "?" }, { typeof(sbyte), "?" }, { typeof(IntPtr), "?" },
                { "text", "Ljava/lang/String;" }, { typeof(string), "Ljava/lang/String;" },
                { typeof(AndroidJavaType), "Ljava/lang/Class;" },
                { typeof(AndroidJavaAction), "Ljava/lang/Runnable;" },
                { new AndroidJavaAction(() => { }), "Ljava/lang/Runnable;" },
                { typeof(int[]), "[I" }, { new int[3], "[I" }, { typeof(int[][]), "[[I" }, { new string[0], "[Ljava/lang/String;" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                Expect.Equal((string)cases[i, 1], SignatureOfValue(cases[i, 0]), "the signature of " + (cases[i, 0] ?? "null"));

            Expect.Equal("()V", SignatureOfArguments(new object[0]), "no arguments");
            Expect.Equal("(ILjava/lang/Object;Ljava/lang/String;[Z)V", SignatureOfArguments(new object[] { 1, null, "s", new bool[1] }), "arguments");
            Expect.Equal("(J)Z", SignatureOfMethod<bool>(new object[] { 2L }), "with a result");
            Expect.Equal("()[Ljava/lang/String;", SignatureOfMethod<string[]>(new object[0]), "an array result");

            string several = Raise.Expect<Exception>(() => SignatureOfValue(typeof(int[,])), "two dimensions").Message;
            Expect.True(several.Contains("several dimensions"), "the dimensions message: " + several);
            Raise.Expect<Exception>(() => SignatureOfValue(new int[2, 2]), "a two-dimensional value");
            Exception enumValue = Raise.Expect<Exception>(() => SignatureOfValue(Tint.Red), "an enum value");
            Expect.True(enumValue.GetType() == typeof(Exception) && enumValue.Message.Contains("Tint") && enumValue.Message.Contains("a value"),
                "names the type: " + enumValue.Message);
            // Types are compared for equality: a derived wrapper type has no signature.
            string derived = Raise.Expect<Exception>(() => SignatureOfValue(typeof(DerivedType)), "a derived wrapper type").Message;
            Expect.True(derived.Contains("DerivedType") && derived.Contains("a type"), "names the type object: " + derived);
            Raise.Expect<NullReferenceException>(() => SignatureOfArguments(null), "a null argument array");

            // The class names Java answers for wrapped objects and proxies.
            string[,] javaNames =
            {
                { "java.lang.String", "Ljava/lang/String;" },
                { "com.example.Outer$Inner", "Lcom/example/Outer$Inner;" },
                { "[Ljava.lang.String;", "[Ljava/lang/String;" },
                { "[I", "[I" },
            };
            MethodInfo objectType = HelperMethod("ObjectTypeSignature", typeof(string));
            for (int i = 0; i < javaNames.GetLength(0); i++)
                Expect.Equal(javaNames[i, 1], (string)Run(objectType, javaNames[i, 0]), "the signature of the Java class " + javaNames[i, 0]);
        }

        public static void ArgumentsPackIntoTheirUnionMember()
        {
            MethodInfo pack = HelperMethod("PackArguments", typeof(object[]));
            object[] arguments = { 7, true, (byte)3, (short)-2, 5L, 1.5f, 2.5, 'x', null, (ushort)9, (sbyte)-1, "text", new int[] { 1, 2 } };
            jvalue[] values = (jvalue[])Run(pack, new object[] { arguments });
            Expect.Equal(arguments.Length, values.Length, "one value per argument");
            Expect.Equal(7L, values[0].j, "Int32 into i alone");
            Expect.True(values[1].z && values[1].j == 1, "Boolean into z");
            Expect.Equal(3L, values[2].j, "Byte into b");
            Expect.Equal((short)-2, values[3].s, "Int16 into s");
            Expect.Equal(0xFFFEL, values[3].j, "and nothing beyond s");
            Expect.Equal(5L, values[4].j, "Int64 into j");
            Expect.Equal(1.5f, values[5].f, "Single into f");
            Expect.Equal(2.5, values[6].d, "Double into d");
            Expect.Equal((long)'x', values[7].j, "Char into c");
            Expect.Equal(0L, values[8].j, "null is a zero reference");
            Expect.Equal(0L, values[9].j, "an unsigned 16-bit value leaves zeros");
            Expect.Equal(0L, values[10].j, "so does a signed byte");
            Expect.Equal(IntPtr.Zero, values[11].l, "strings and arrays: the natives' zero references");
            Expect.Equal(IntPtr.Zero, values[12].l, "an array");
            Run(HelperMethod("ReleaseArguments", typeof(object[]), typeof(jvalue[])), arguments, values);

            Exception enumValue = Raise.Expect<Exception>(() => Run(pack, new object[] { new object[] { 1, Tint.Red } }), "an enum value");
            Expect.True(enumValue.Message.Contains("Tint"), "names the type: " + enumValue.Message);
            Raise.Expect<Exception>(() => Run(pack, new object[] { new object[] { new object() } }), "a plain object");
            Raise.Expect<NullReferenceException>(() => Run(pack, new object[] { null }), "a null argument array");

            // A class wrapper passes its class, an object wrapper its object.
            AndroidJavaType type = new AndroidJavaType(new IntPtr(3));
            AndroidJavaInstance instance = new AndroidJavaInstance(new IntPtr(4));
            SetReference(HolderOf(type, "classRef"), 55);
            SetReference(HolderOf(instance, "classRef"), 65);
            SetReference(HolderOf(instance, "objectRef"), 66);
            values = (jvalue[])Run(pack, new object[] { new object[] { type, instance } });
            Expect.Equal(new IntPtr(55), values[0].l, "the class reference of a class wrapper");
            Expect.Equal(new IntPtr(66), values[1].l, "the object reference of an object wrapper");
            type.Dispose();
            instance.Dispose();
        }

        public static void JavaArraysAndLookupsOverZeroNatives()
        {
            MethodInfo toJava = HelperMethod("ToJavaArray", typeof(Array));
            Expect.Equal(IntPtr.Zero, (IntPtr)Run(toJava, new object[] { new string[0] }), "an empty string array");
            Expect.Equal(IntPtr.Zero, (IntPtr)Run(toJava, new object[] { new double[] { 1.0 } }), "a double array");
            Expect.Equal(IntPtr.Zero, (IntPtr)Run(toJava, new object[] { new uint[] { 1 } }), "an element type without a row");
            Expect.Equal(IntPtr.Zero, (IntPtr)Run(toJava, new object[] { new AndroidJavaInstance[] { null, null } }), "null wrappers");
            Raise.Expect<Exception>(() => Run(toJava, new object[] { new AndroidJavaType[0] }), "class wrappers are not exactly object wrappers");
            Raise.Expect<NullReferenceException>(() => Run(toJava, new object[] { null }), "a null array");

            Expect.Equal(0, AndroidJNIHelper.FromJavaArray<string[]>(new IntPtr(8)).Length, "strings: an empty array");
            Expect.Equal(0, AndroidJNIHelper.FromJavaArray<AndroidJavaInstance[]>(new IntPtr(8)).Length, "wrappers: an empty array");
            Expect.True(AndroidJNIHelper.FromJavaArray<int[]>(new IntPtr(8)) == null, "ints: the natives' null");
            Expect.True(AndroidJNIHelper.FromJavaArray<ulong[]>(new IntPtr(8)) == null, "an element type without a row");
            Raise.Expect<Exception>(() => AndroidJNIHelper.FromJavaArray<object[]>(new IntPtr(8)), "object elements");

            // The reflection path gets zero members, and a zero member converts to zero.
            Expect.Equal(IntPtr.Zero, AndroidJNIHelper.LookupConstructor(new IntPtr(1), "()V"), "a constructor");
            Expect.Equal(IntPtr.Zero, AndroidJNIHelper.LookupConstructor(new IntPtr(1), new object[] { "a" }), "a constructor by arguments");
            Expect.Equal(IntPtr.Zero, AndroidJNIHelper.LookupMethod(new IntPtr(1), "size", "()I", false), "a method");
            Expect.Equal(IntPtr.Zero, AndroidJNIHelper.LookupMethod<int>(new IntPtr(1), "max", new object[] { 1, 2 }, true), "a static method");
            Expect.Equal(IntPtr.Zero, AndroidJNIHelper.LookupField<string>(new IntPtr(1), "NAME", true), "a field");

            Type reflector = typeof(AndroidJNI).Assembly.GetType("MiruxEngine.AndroidJavaReflector", true);
            Raise.Expect<NullReferenceException>(() => Run(reflector.GetMethod("IsPrimitive", kAll), new object[] { null }), "IsPrimitive of null");
            Raise.Expect<NullReferenceException>(() => Run(reflector.GetMethod("IsAssignableFrom", kAll), null, typeof(int)), "IsAssignableFrom of null");
        }

        static void ThrowsTheClassWrapperException(Action action, string what)
        {
            for (int attempt = 0; attempt < 2; attempt++)
            {
                Exception e = Raise.Expect<Exception>(action, what);
                Expect.True(e.GetType() == typeof(Exception), what + ": a plain Exception, got " + e.GetType());
                Expect.Equal(kNoClass, e.Message, what + ", attempt " + (attempt + 1));
                Expect.True(typeof(AndroidJavaInstance).GetField("s_ClassClass", kAll).GetValue(null) == null, what + ": nothing is kept");
            }
        }

        // Each by-name constructor logs its line, then fails on the class
        // class lookup, again at every attempt.
        public static void ByNameConstructorsThrowAtEveryAttempt()
        {
            AndroidJavaInstance.debugLogging = true;
            try
            {
                ThrowsTheClassWrapperException(() => new AndroidJavaInstance("java/lang/StringBuilder", "seed"), "an object by class name");
                ThrowsTheClassWrapperException(() => new AndroidJavaType("java.lang.Math"), "a class by name");
                ThrowsTheClassWrapperException(() => new AndroidJavaProxy("java.util.Comparator"), "a proxy by interface name");
                ThrowsTheClassWrapperException(() => AndroidJNIHelper.MakeJavaRunnable(() => { }), "a runnable");
                ThrowsTheClassWrapperException(() => AndroidJNIHelper.PackArguments(new object[] { new AndroidJavaAction(() => { }) }), "an action argument");
            }
            finally
            {
                AndroidJavaInstance.debugLogging = false;
            }
            Raise.Expect<NullReferenceException>(() => new AndroidJavaInstance((string)null), "a null class name");
        }

        class Unrelated
        {
        }

        // A wrapper over a raw reference whose holders got zero from the VM.
        public static void RawReferenceWrappersAnswerZeroResults()
        {
            Raise.Message<Exception>(kNoObject, () => new AndroidJavaInstance(IntPtr.Zero), "a zero object reference");
            Raise.Message<Exception>(kNoClass, () => new AndroidJavaType(IntPtr.Zero), "a zero class reference");

            AndroidJavaInstance instance = new AndroidJavaInstance(new IntPtr(7));
            Expect.Equal(IntPtr.Zero, instance.RawObject(), "the object holder holds the VM's zero");
            Expect.Equal(0u, instance.Invoke<uint>("size"), "an unsigned result answers 0");
            Expect.Equal((sbyte)0, instance.Invoke<sbyte>("signedByte", 1, "two"), "so does a signed byte");
            Expect.Equal(0, instance.Invoke<int>("hashCode"), "an int");
            Expect.Equal('\0', instance.Invoke<char>("charAt", 0), "a char");
            Expect.True(instance.Invoke<string>("toString") == null, "a string");
            Expect.True(instance.Invoke<AndroidJavaInstance>("getClass") == null, "a null object result is null, not a wrapper");
            Expect.True(instance.Invoke<AndroidJavaType>("getClass") == null, "so is a null class result");
            Expect.True(instance.Invoke<int[]>("toArray") == null, "and a null array result");
            instance.Invoke("run");
            instance.Invoke("accept", null);
            // The runnable type has a signature but is no result type.
            string result = Raise.Expect<Exception>(() => instance.Invoke<AndroidJavaAction>("get"), "an unsupported result type").Message;
            Expect.True(result.Contains("AndroidJavaAction") && result.Contains("result"), "names the type: " + result);
            Raise.Expect<Exception>(() => instance.Invoke<Unrelated>("get"), "a type without a signature");
            Raise.Expect<Exception>(() => instance.Invoke<DerivedType>("get"), "a derived wrapper result type");

            AndroidJavaType type = new AndroidJavaType(new IntPtr(3));
            Expect.Equal(IntPtr.Zero, type.RawObject(), "a class wrapper wraps no object");
            Expect.Equal(0.0, type.InvokeStatic<double>("random"), "a static double");
            Expect.Equal(0UL, type.InvokeStatic<ulong>("unsigned"), "a static unsigned value");
            Expect.True(type.ReadStaticField<string>("NAME") == null, "a static string field");
            Expect.Equal(0L, type.ReadStaticField<long>("MAX_VALUE"), "a static long field");
            string field = Raise.Expect<Exception>(() => type.ReadStaticField<AndroidJavaAction>("OTHER"), "an unsupported field type").Message;
            Expect.True(field.Contains("AndroidJavaAction") && field.Contains("field") && !result.Contains("field"), "its own message: " + field);

            // The Java proxy object is made on first use; a failure keeps nothing.
            AndroidJavaProxy proxy = new AndroidJavaProxy(type);
            Expect.True(proxy.javaInterface == type, "the given interface wrapper");
            for (int attempt = 0; attempt < 2; attempt++)
                Raise.Message<Exception>(kNoObject, () => proxy.GetProxyObject(), "the factory's zero proxy object");

            instance.Dispose();
            type.Dispose();

            // As left by a constructor that threw before making its holders.
            AndroidJavaInstance bare = (AndroidJavaInstance)typeof(AndroidJavaInstance)
                .GetConstructor(BindingFlags.NonPublic | BindingFlags.Instance, null, Type.EmptyTypes, null).Invoke(null);
            bare.Dispose();
            Finalize(bare);
        }

        // Returned to the host test, which disposes it on another thread.
        public static object WrapperOfTwoReferences()
        {
            AndroidJavaInstance instance = new AndroidJavaInstance(new IntPtr(9));
            SetReference(HolderOf(instance, "objectRef"), 91);
            SetReference(HolderOf(instance, "classRef"), 92);
            return instance;
        }

        public static void DisposeAndFinalizeWrapper(object wrapper)
        {
            AndroidJavaInstance instance = (AndroidJavaInstance)wrapper;
            instance.Dispose();
            instance.Dispose();
            Finalize(instance);
        }

        static void Finalize(AndroidJavaInstance instance)
        {
            MethodInfo finalizer = typeof(AndroidJavaInstance).GetMethod("Finalize", BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.DeclaredOnly);
            try
            {
                finalizer.Invoke(instance, null);
            }
            catch (TargetInvocationException e)
            {
                System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e.InnerException).Throw();
            }
        }
    }
}
