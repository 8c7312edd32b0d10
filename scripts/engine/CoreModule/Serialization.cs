using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    // Called around the engine's serialization of a script object.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }

    // Reads of a managed stream that native code drives.
    internal static class ManagedStreamHelpers
    {
        internal static void ValidateLoadFromStream(System.IO.Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("ManagedStream object must be non-null", "stream");
            if (!stream.CanRead)
                throw new ArgumentException("ManagedStream object must be readable (stream.CanRead must return true)", "stream");
            if (!stream.CanSeek)
                throw new ArgumentException("ManagedStream object must be seekable (stream.CanSeek must return true)", "stream");
        }

        internal static unsafe void ManagedStreamRead(byte[] buffer, int offset, int count, System.IO.Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(int*)returnValueAddress = stream.Read(buffer, offset, count);
        }

        internal static unsafe void ManagedStreamSeek(long offset, uint origin, System.IO.Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(long*)returnValueAddress = stream.Seek(offset, (System.IO.SeekOrigin)origin);
        }

        internal static unsafe void ManagedStreamLength(System.IO.Stream stream, IntPtr returnValueAddress)
        {
            if (returnValueAddress == IntPtr.Zero)
                throw new ArgumentException("Return value address cannot be 0.", "returnValueAddress");
            ValidateLoadFromStream(stream);
            *(long*)returnValueAddress = stream.Length;
        }
    }
}
