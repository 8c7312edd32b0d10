using System;
using System.IO;
using System.Runtime.CompilerServices;
using System.Text;

namespace MiruxEngine
{
    // A text writer onto the engine's console: once Init has run, everything
    // scripts write through Console reaches it. The base writer turns every
    // other operation into these two writes.
    internal sealed class MiruxLogWriter : TextWriter
    {
        public override Encoding Encoding
        {
            get { return Encoding.UTF8; }
        }

        internal static void Init()
        {
            Console.SetOut(new MiruxLogWriter());
        }

        public override void Write(char value)
        {
            WriteStringToMiruxLog(value.ToString());
        }

        public override void Write(string s)
        {
            WriteStringToMiruxLog(s);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void WriteStringToMiruxLog(string s);
    }
}
