using System;
using System.Reflection;
using MiruxEngine;

namespace MiruxTests
{
    // The Android bridge over this platform's zero-answering natives. The
    // internal classes are reached by reflection.
    public static class AndroidChecks
    {
        const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;

        static Type Core(string name)
        {
            return typeof(AndroidJNI).Assembly.GetType("MiruxEngine." + name, true);
        }

        // Invokes the member of an internal class whose parameters take the
        // arguments, unwrapping what it throws.
        static object Call(Type type, string name, object target, params object[] arguments)
        {
            MethodInfo found = null;
            foreach (MethodInfo method in type.GetMethods(kAll))
            {
                ParameterInfo[] parameters = method.GetParameters();
                if (method.Name != name || method.IsGenericMethodDefinition || parameters.Length != arguments.Length)
                    continue;
                bool fits = true;
                for (int i = 0; i < parameters.Length && fits; i++)
                    fits = arguments[i] == null ? !parameters[i].ParameterType.IsValueType : parameters[i].ParameterType.IsInstanceOfType(arguments[i]);
                if (fits)
                {
                    found = method;
                    break;
                }
            }
            if (found == null)
                throw new CheckFailure("no member " + type.Name + "." + name);
            return Invoke(found, target, arguments);
        }

        static object Invoke(MethodInfo method, object target, object[] arguments)
        {
            try
            {
                return method.Invoke(target, arguments);
            }
            catch (TargetInvocationException e)
            {
                System.Runtime.ExceptionServices.ExceptionDispatchInfo.Capture(e.InnerException).Throw();
                throw;
            }
        }

        static object Field(object target, string name)
        {
            return target.GetType().GetField(name, kAll).GetValue(target);
        }

        // A holder as if the VM had given it a global reference; this
        // platform's NewGlobalRef always answers zero.
        static object HolderOf(long reference)
        {
            Type holderType = Core("AndroidJavaGlobalRef");
            object holder = Activator.CreateInstance(holderType, kAll, null, new object[] { IntPtr.Zero }, null);
            holderType.GetField("reference", kAll).SetValue(holder, new IntPtr(reference));
            return holder;
        }

        public static unsafe void JavaValuesShareTheirFirstEightBytes()
        {
            Expect.Equal(8, sizeof(jvalue), "size");
            foreach (FieldInfo field in typeof(jvalue).GetFields(BindingFlags.Public | BindingFlags.Instance))
            {
                object[] offsets = field.GetCustomAttributes(typeof(System.Runtime.InteropServices.FieldOffsetAttribute), false);
                Expect.True(offsets.Length == 1 && ((System.Runtime.InteropServices.FieldOffsetAttribute)offsets[0]).Value == 0, field.Name + " at offset 0");
            }
            jvalue value = new jvalue();
            value.j = 0x0102030405060708L;
            Expect.Equal(0x05060708, value.i, "i");
            Expect.Equal((short)0x0708, value.s, "s");
            Expect.Equal((byte)0x08, value.b, "b");
            Expect.Equal('\u0708', value.c, "c");
            Expect.Equal(new IntPtr(0x0102030405060708L), value.l, "l");
            value.d = 1.0;
            Expect.Equal(0x3FF0000000000000L, value.j, "d's bits");
            jvalue[] fresh = new jvalue[3];
            Expect.True(fresh[2].j == 0 && !fresh[2].z, "a new array is all zeros");
        }

        public static void GlobalReferenceHoldersOwnTheirReference()
        {
            Type holderType = Core("AndroidJavaGlobalRef");
            object holder = Activator.CreateInstance(holderType, kAll, null, new object[] { IntPtr.Zero }, null);
            Expect.Equal(IntPtr.Zero, (IntPtr)Field(holder, "reference"), "zero takes no reference");
            Call(holderType, "Dispose", holder);
            Expect.Equal(true, (bool)Field(holder, "disposed"), "disposed even without a reference");

            // This platform answers every NewGlobalRef with zero.
            object given = Activator.CreateInstance(holderType, kAll, null, new object[] { new IntPtr(42) }, null);
            Expect.Equal(IntPtr.Zero, (IntPtr)Field(given, "reference"), "the VM's global reference");

            object kept = HolderOf(42);
            Call(holderType, "Dispose", kept);
            Expect.Equal(new IntPtr(42), (IntPtr)Field(kept, "reference"), "the reference keeps its value");
            GC.SuppressFinalize(kept);

            Raise.Expect<NullReferenceException>(() => Call(holderType, "op_Implicit", null, new object[] { null }), "a null holder");
        }

        // Made here, handed to another thread to dispose: each returns a
        // holder of a non-zero reference.
        public static object NewHolderOfAReference()
        {
            return HolderOf(1234);
        }

        // Dispose twice, then the finaliser: one deletion.
        public static void DisposeAndFinalize(object holder)
        {
            Type holderType = Core("AndroidJavaGlobalRef");
            Call(holderType, "Dispose", holder);
            Call(holderType, "Dispose", holder);
            Call(holderType, "Finalize", holder);
            GC.SuppressFinalize(holder);
        }

        static WeakReference[] s_Dropped;

        static void DropHolders(int count)
        {
            s_Dropped = new WeakReference[count];
            for (int i = 0; i < count; i++)
                s_Dropped[i] = new WeakReference(HolderOf(1000 + i));
        }

        public static void DropHoldersAndFinalize()
        {
            DropHolders(20);
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }

        // The collector scans stacks conservatively; the holders it kept are
        // let go of here without a finaliser.
        public static void ReleaseSurvivors()
        {
            foreach (WeakReference dropped in s_Dropped)
            {
                object holder = dropped.Target;
                if (holder != null)
                {
                    Call(Core("AndroidJavaGlobalRef"), "Dispose", holder);
                    GC.SuppressFinalize(holder);
                }
            }
            s_Dropped = null;
        }

        static string ThrownTrace()
        {
            try
            {
                throw new AndroidJavaError("java.lang.IllegalStateException: no", "");
            }
            catch (AndroidJavaError e)
            {
                return e.StackTrace;
            }
        }

        public static void JavaErrorsCarryTheJavaStackTraceFirst()
        {
            AndroidJavaError error = null;
            try
            {
                throw new AndroidJavaError("java.lang.IllegalStateException: no", "\tat a.B.c(B.java:1)\n");
            }
            catch (AndroidJavaError e)
            {
                error = e;
            }
            Expect.Equal("java.lang.IllegalStateException: no", error.Message, "the Java text unchanged");
            Expect.True(error.StackTrace.StartsWith("\tat a.B.c(B.java:1)\n"), "Java trace first: " + error.StackTrace);
            Expect.True(error.StackTrace.Contains("JavaErrorsCarryTheJavaStackTraceFirst"), "then the script trace: " + error.StackTrace);
            string scriptOnly = ThrownTrace();
            Expect.True(scriptOnly.Contains("ThrownTrace") && !scriptOnly.StartsWith("\t"), "an empty Java trace leaves the script trace alone");

            // No Java VM: nothing is ever pending, so checked calls answer zero.
            Type check = Core("AndroidJNIChecked");
            Expect.Equal(IntPtr.Zero, (IntPtr)Call(check, "FindClass", null, "java/lang/Object"), "FindClass");
            Expect.Equal(0, (int)Call(check, "GetArrayLength", null, new IntPtr(9)), "GetArrayLength");
            Expect.True(Call(check, "GetStringUTFChars", null, new IntPtr(9)) == null, "GetStringUTFChars");
            Expect.True(Call(check, "FromDoubleArray", null, new IntPtr(9)) == null, "FromDoubleArray");
        }
    }
}
