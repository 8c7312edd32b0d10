using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // The connection to a development editor; this player never has one.
    internal sealed class PlayerConnectionInternal
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern bool IsConnected();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void RegisterInternal(string messageId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SendMessage(string messageId, byte[] data, int playerId);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void DisconnectAll();
    }
}
