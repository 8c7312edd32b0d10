using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The ears of the game; the volume is one value for the whole game.
    public sealed class AudioListener : Behaviour
    {
        // The spatializer plug-in's extension; none until the manager attaches one.
        internal AudioListenerExtension spatializerExtension;

        public static extern float volume
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern int GetNumExtensionProperties();

        internal PropertyName ReadExtensionName(int index)
        {
            PropertyName name;
            INTERNAL_CALL_ReadExtensionName(this, index, out name);
            return name;
        }

        internal PropertyName ReadExtensionPropertyName(int index)
        {
            PropertyName name;
            INTERNAL_CALL_ReadExtensionPropertyName(this, index, out name);
            return name;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern float ReadExtensionPropertyValue(int index);

        internal void ClearExtensionProperties(PropertyName extensionName)
        {
            INTERNAL_CALL_ClearExtensionProperties(this, ref extensionName);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadExtensionName(AudioListener self, int index, out PropertyName value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ReadExtensionPropertyName(AudioListener self, int index, out PropertyName value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_ClearExtensionProperties(AudioListener self, ref PropertyName extensionName);
    }
}
