using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using MiruxEngine;
using MiruxEngine.Events;
using MiruxEngine.Networking.PlayerConnection;

namespace MiruxTests
{
    // A native connection that records what the player connection asks of it.
    public class FakeNativeConnection : IPlayerConnectionNative
    {
        public List<string> calls = new List<string>();

        public void DisconnectAll() { calls.Add("disconnect"); }
        public void SendMessage(Guid messageId, byte[] data, int playerId) { calls.Add("send " + messageId + " " + data.Length + " to " + playerId); }
        public void RegisterInternal(Guid messageId) { calls.Add("register " + messageId); }
        public bool IsConnected() { return true; }
    }

    // A stream that seeks but cannot read.
    class UnreadableStream : MemoryStream
    {
        public override bool CanRead { get { return false; } }
    }

    public static class ConnectionChecks
    {
        static readonly Type s_Streams = typeof(MiruxEngine.Object).Assembly.GetType("MiruxEngine.ManagedStreamHelpers");

        static object Call(string name, params object[] arguments)
        {
            try
            {
                return s_Streams.GetMethod(name, BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static unsafe void StreamEntryPointsCheckInOrderAndAnswerThroughTheAddress()
        {
            byte[] buffer = new byte[8];
            ArgumentException address = Raise.Expect<ArgumentException>(() => Call("ManagedStreamRead", buffer, 0, 4, null, IntPtr.Zero), "zero address first");
            Expect.True(!(address is ArgumentNullException), "the address error, not the null-stream one");
            int read = -1;
            IntPtr readAddress = new IntPtr(&read);
            Raise.Expect<ArgumentNullException>(() => Call("ManagedStreamRead", buffer, 0, 4, null, readAddress), "null stream");
            ArgumentException unreadable = Raise.Expect<ArgumentException>(() => Call("ManagedStreamRead", buffer, 0, 4, new UnreadableStream(), readAddress), "unreadable");
            Expect.True(unreadable.Message.Contains("readable"), "the cannot-read error: " + unreadable.Message);
            Expect.Equal(-1, read, "nothing written on an error");

            MemoryStream stream = new MemoryStream(new byte[] { 1, 2, 3, 4, 5 });
            long position = -1, length = -1;
            Call("ManagedStreamSeek", 1L, 0u, stream, new IntPtr(&position));
            Expect.Equal(1L, position, "seek from the start");
            Call("ManagedStreamRead", buffer, 2, 3, stream, readAddress);
            Expect.Equal(3, read, "bytes read");
            Expect.Equal((byte)2, buffer[2], "first byte read");
            Expect.Equal((byte)4, buffer[4], "last byte read");
            Call("ManagedStreamLength", stream, new IntPtr(&length));
            Expect.Equal(5L, length, "length");
        }

        static readonly Guid s_A = new Guid("00000000-0000-0000-0000-00000000000a");
        static readonly Guid s_B = new Guid("00000000-0000-0000-0000-00000000000b");

        static FieldInfo Field(Type type, string name)
        {
            return type.GetField(name, BindingFlags.Instance | BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
        }

        public static void RegistrationsSubscriptionsAndSends()
        {
            FakeNativeConnection native = new FakeNativeConnection();
            Field(typeof(PlayerConnection), "nativeConnection").SetValue(null, native);
            try
            {
                PlayerConnection connection = PlayerConnection.instance;
                Expect.True(connection == PlayerConnection.instance, "one instance");
                Expect.Equal((HideFlags)61, connection.hideFlags, "hidden and unsaved");

                List<string> heard = new List<string>();
                connection.Register(s_A, message => heard.Add("first " + (message.data == null ? "null" : message.data.Length.ToString())));
                connection.Register(s_B, message => heard.Add("b"));
                connection.Register(s_A, message => heard.Add("second " + message.playerId));
                Expect.Equal(1, native.calls.Count, "only the first registration reaches the engine");
                Expect.Equal("register " + s_A, native.calls[0], "and it names A");

                object registry = Field(typeof(PlayerConnection), "registry").GetValue(connection);
                System.Collections.IList subscriptions = (System.Collections.IList)Field(registry.GetType(), "subscriptions").GetValue(registry);
                Expect.Equal(2, subscriptions.Count, "one subscription per id");
                Expect.Equal(2, (int)Field(subscriptions[0].GetType(), "subscriberCount").GetValue(subscriptions[0]), "A registered twice");
                Expect.Equal(s_A.ToString(), (string)Field(subscriptions[0].GetType(), "messageIdText").GetValue(subscriptions[0]), "default GUID text");

                MethodInfo deliver = typeof(PlayerConnection).GetMethod("MessageCallbackInternal", BindingFlags.Static | BindingFlags.NonPublic);
                deliver.Invoke(null, new object[] { IntPtr.Zero, 0UL, 0x700000005UL, s_A.ToString() });
                Expect.Equal("first null, second 5", string.Join(", ", heard.ToArray()), "an empty message reaches A's listeners with null data, low 32 bits of the player");
                deliver.Invoke(null, new object[] { IntPtr.Zero, 0UL, 1UL, Guid.NewGuid().ToString() });
                Raise.Expect<OverflowException>(() => Invoke(deliver, new IntPtr(1), 0x8000000000000000UL, 1UL, s_A.ToString()), "top bit of the count");
                long heapBefore = GC.GetTotalMemory(false);
                Raise.Expect<OverflowException>(() => Invoke(deliver, new IntPtr(1), 0xC0000000UL, 1UL, s_A.ToString()), "three gigabytes");
                Expect.True(GC.GetTotalMemory(false) - heapBefore < (1L << 24), "nothing allocated for a refused size");
                Raise.Expect<FormatException>(() => Invoke(deliver, IntPtr.Zero, 0UL, 1UL, "not a guid"), "malformed id text");

                MethodInfo connected = typeof(PlayerConnection).GetMethod("ConnectedCallbackInternal", BindingFlags.Static | BindingFlags.NonPublic);
                connected.Invoke(null, new object[] { 3 });
                connected.Invoke(null, new object[] { 5 });
                List<int> players = new List<int>();
                connection.RegisterConnection(players.Add);
                connected.Invoke(null, new object[] { 8 });
                Expect.Equal("3, 5, 8", string.Join(", ", players.ConvertAll(p => p.ToString()).ToArray()), "known players first, then later ones");

                connection.Send(s_B, new byte[] { 1, 2 });
                Expect.Equal("send " + s_B + " 2 to 0", native.calls[1], "sent to player 0");
                Raise.Expect<ArgumentException>(() => connection.Send(Guid.Empty, new byte[0]), "empty id send");
                Raise.Expect<ArgumentException>(() => connection.Register(Guid.Empty, message => { }), "empty id register");
                Expect.Equal(2, native.calls.Count, "nothing reached the engine for the empty id");

                MiruxEngine.Object.DestroyImmediate(connection);
                Expect.True(PlayerConnection.instance != connection, "made again once destroyed");
            }
            finally
            {
                Field(typeof(PlayerConnection), "nativeConnection").SetValue(null, null);
            }
        }

        public static void TheEnginesOwnConnectionRefusesTheEmptyId()
        {
            Raise.Expect<ArgumentException>(() => PlayerConnection.instance.Send(Guid.Empty, null), "empty id");
            Expect.True(!PlayerConnection.instance.isConnected, "no development host here");
            PlayerConnection.instance.Send(s_A, new byte[] { 1 });
        }

        static void Invoke(MethodInfo method, params object[] arguments)
        {
            try
            {
                method.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }
    }
}
