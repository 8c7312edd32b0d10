using System;
using System.Runtime.Serialization;

namespace MiruxEngine
{
    // Misuse of an engine class reported by native code.
    [Serializable]
    public class MiruxException : SystemException
    {
        const int Result = unchecked((int)0x80004003);

        public MiruxException() : base("A Mirux Runtime error occurred!")
        {
            HResult = Result;
        }

        public MiruxException(string message) : base(message)
        {
            HResult = Result;
        }

        protected MiruxException(SerializationInfo info, StreamingContext context) : base(info, context)
        {
        }
    }
}
