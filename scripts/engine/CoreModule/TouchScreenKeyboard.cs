using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MiruxEngine
{
    public enum TouchScreenKeyboardType
    {
        Default = 0,
        ASCIICapable = 1,
        NumbersAndPunctuation = 2,
        URL = 3,
        NumberPad = 4,
        PhonePad = 5,
        NamePhonePad = 6,
        EmailAddress = 7,
        NetworkAccount = 8,
        Social = 9,
        Search = 10,
    }

    // The flags of an opening, each read by the engine as an integer.
    [StructLayout(LayoutKind.Sequential)]
    internal struct TouchScreenKeyboard_InternalConstructorHelperArguments
    {
        public uint keyboardType;
        public uint autocorrection;
        public uint multiline;
        public uint secure;
        public uint alert;
    }

    // The system's on-screen keyboard. Opening one shows it before the next
    // frame; all keyboards share the one the system shows.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class TouchScreenKeyboard
    {
        [NonSerialized]
        internal IntPtr m_Ptr;

        TouchScreenKeyboard(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure, bool alert, string textPlaceholder)
        {
            TouchScreenKeyboard_InternalConstructorHelperArguments arguments = new TouchScreenKeyboard_InternalConstructorHelperArguments();
            arguments.keyboardType = (uint)keyboardType;
            arguments.autocorrection = autocorrection ? 1u : 0u;
            arguments.multiline = multiline ? 1u : 0u;
            arguments.secure = secure ? 1u : 0u;
            arguments.alert = alert ? 1u : 0u;
            TouchScreenKeyboard_InternalConstructorHelper(ref arguments, text, textPlaceholder);
        }

        // Runs on the runtime's finaliser thread; the engine finishes the
        // release on the main thread.
        ~TouchScreenKeyboard()
        {
            Destroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void Destroy();

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void TouchScreenKeyboard_InternalConstructorHelper(ref TouchScreenKeyboard_InternalConstructorHelperArguments arguments, string text, string textPlaceholder);

        // The platforms whose players show a system keyboard.
        public static bool isSupported
        {
            get { return IsSupportedOn((int)Application.platform); }
        }

        static bool IsSupportedOn(int platform)
        {
            switch (platform)
            {
                case 8:
                case 11:
                case 23:
                case 26:
                case 30:
                case 31:
                case 32:
                    return true;
                default:
                    return false;
            }
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure)
        {
            return Open(text, keyboardType, autocorrection, multiline, secure, false, "");
        }

        public static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline)
        {
            return Open(text, keyboardType, autocorrection, multiline, false, false, "");
        }

        static TouchScreenKeyboard Open(string text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
            string textPlaceholder)
        {
            return new TouchScreenKeyboard(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder);
        }

        public extern string text
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern bool hideInput { [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public extern bool active
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern bool done { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool wasCanceled { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern bool canGetSelection { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public RangeInt selection
        {
            get
            {
                RangeInt range = new RangeInt(0, 0);
                GetSelectionInternal(out range.start, out range.length);
                return range;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void GetSelectionInternal(out int start, out int length);
    }
}
