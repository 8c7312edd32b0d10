using System;
using System.Runtime.CompilerServices;

namespace MiruxEngine
{
    // What the player connection needs of the engine's connection to a
    // development host.
    public interface IPlayerConnectionNative
    {
        void DisconnectAll();
        void SendMessage(Guid messageId, byte[] data, int playerId);
        void RegisterInternal(Guid messageId);
        bool IsConnected();
    }

    // The engine's connection to a development host; this player never has one.
    internal sealed class PlayerConnectionInternal : IPlayerConnectionNative
    {
        void IPlayerConnectionNative.SendMessage(Guid messageId, byte[] data, int playerId)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("messageId must not be empty");
            SendMessage(messageId.ToString("N"), data, playerId);
        }

        void IPlayerConnectionNative.RegisterInternal(Guid messageId)
        {
            RegisterInternal(messageId.ToString("N"));
        }

        bool IPlayerConnectionNative.IsConnected()
        {
            return IsConnected();
        }

        void IPlayerConnectionNative.DisconnectAll()
        {
            DisconnectAll();
        }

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
