using System.Collections;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The base of every script component: delayed and repeated calls of its
    // methods by name, and coroutines.
    public class MonoBehaviour : Behaviour
    {
        // Calls the method of that name once, after `time` seconds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Invoke(string methodName, float time);

        // After `time` seconds, then every `repeatRate` seconds; a rate that
        // is neither 0 nor above 0.00001 raises MiruxException.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void InvokeRepeating(string methodName, float time, float repeatRate);

        public void CancelInvoke()
        {
            Internal_CancelInvokeAll();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CancelInvoke(string methodName);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Internal_CancelInvokeAll();

        // Runs the first step at once; null when the coroutine ended in it or
        // could not start (an inactive game object logs why).
        public Coroutine StartCoroutine(IEnumerator routine)
        {
            return StartCoroutine_Auto_Internal(routine);
        }

        public Coroutine StartCoroutine(string methodName)
        {
            return StartCoroutine(methodName, null);
        }

        // Calls the method of that name with the value; the enumerator it
        // returns runs as a coroutine that StopCoroutine(string) can stop.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Coroutine StartCoroutine(string methodName, object value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopCoroutine(string methodName);

        public void StopCoroutine(IEnumerator routine)
        {
            StopCoroutineViaEnumerator_Auto(routine);
        }

        public void StopCoroutine(Coroutine routine)
        {
            StopCoroutine_Auto(routine);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void StopAllCoroutines();

        public static void print(object message)
        {
            Debug.Log(message);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern Coroutine StartCoroutine_Auto_Internal(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutineViaEnumerator_Auto(IEnumerator routine);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void StopCoroutine_Auto(Coroutine routine);
    }
}
