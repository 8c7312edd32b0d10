using System;
using System.Threading;

namespace MiruxEngine
{
    // Adds and removes handlers of a delegate slot without a lock: the slot
    // is read, combined and stored by compare-and-exchange against the value
    // read, again until no other thread changed it in between. A result of
    // another delegate type raises InvalidCastException.
    internal static class LockFreeDelegate
    {
        public static void Add<TDelegate>(ref TDelegate slot, Delegate handler) where TDelegate : class
        {
            TDelegate seen = slot;
            TDelegate read;
            do
            {
                read = seen;
                TDelegate combined = (TDelegate)(object)Delegate.Combine((Delegate)(object)read, handler);
                seen = Interlocked.CompareExchange(ref slot, combined, read);
            } while (seen != read);
        }

        public static void Remove<TDelegate>(ref TDelegate slot, Delegate handler) where TDelegate : class
        {
            TDelegate seen = slot;
            TDelegate read;
            do
            {
                read = seen;
                TDelegate removed = (TDelegate)(object)Delegate.Remove((Delegate)(object)read, handler);
                seen = Interlocked.CompareExchange(ref slot, removed, read);
            } while (seen != read);
        }
    }
}
