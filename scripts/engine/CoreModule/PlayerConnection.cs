using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using MiruxEngine.Events;

namespace MiruxEngine.Networking.PlayerConnection
{
    [Serializable]
    public class PlayerMessageEvent : MiruxEvent<PlayerMessage>
    {
    }

    [Serializable]
    public class PlayerIdEvent : MiruxEvent<int>
    {
    }

    // One message as its listeners receive it.
    public class PlayerMessage
    {
        public int playerId;
        public byte[] data;
    }

    [Serializable]
    internal class MessageSubscription
    {
        public string messageIdText;
        public int subscriberCount;
        public PlayerMessageEvent messageEvent;

        public MessageSubscription()
        {
            subscriberCount = 0;
            messageEvent = new PlayerMessageEvent();
        }

        public Guid messageId
        {
            get { return new Guid(messageIdText); }
            set { messageIdText = value.ToString(); }
        }
    }

    [Serializable]
    internal class PlayerConnectionRegistry
    {
        public List<MessageSubscription> subscriptions = new List<MessageSubscription>();
        public PlayerIdEvent connectedEvent = new PlayerIdEvent();
        public PlayerIdEvent disconnectedEvent = new PlayerIdEvent();

        public PlayerMessageEvent FindOrAddSubscription(Guid messageId)
        {
            foreach (MessageSubscription subscription in subscriptions)
            {
                if (subscription.messageId == messageId)
                {
                    subscription.subscriberCount++;
                    return subscription.messageEvent;
                }
            }
            MessageSubscription added = new MessageSubscription();
            added.messageId = messageId;
            subscriptions.Add(added);
            added.subscriberCount = 1;
            return added.messageEvent;
        }

        public void InvokeSubscribers(Guid messageId, byte[] data, int playerId)
        {
            List<MessageSubscription> selected = subscriptions.FindAll(subscription => subscription.messageId == messageId);
            if (selected.Count == 0)
            {
                Debug.LogError(string.Format("No actions found for messageId: {0}", messageId));
                return;
            }
            PlayerMessage message = new PlayerMessage();
            message.playerId = playerId;
            message.data = data;
            using (List<MessageSubscription>.Enumerator entries = selected.GetEnumerator())
            {
                while (entries.MoveNext())
                    entries.Current.messageEvent.Invoke(message);
            }
        }
    }

    // The scripts' side of the connection to a development host: a hidden
    // data object made on first use and made again once destroyed.
    [StructLayout(LayoutKind.Sequential)]
    public class PlayerConnection : ScriptableObject
    {
        internal static IPlayerConnectionNative nativeConnection;
        static PlayerConnection singleton;

        [SerializeField]
        PlayerConnectionRegistry registry = new PlayerConnectionRegistry();
        [SerializeField]
        List<int> connectedPlayers = new List<int>();

        public static PlayerConnection instance
        {
            get
            {
                if (singleton == null)
                    return CreateSingleton();
                return singleton;
            }
        }

        public bool isConnected
        {
            get { return GetNativeConnection().IsConnected(); }
        }

        static PlayerConnection CreateSingleton()
        {
            singleton = CreateInstance<PlayerConnection>();
            if ((object)singleton == null)
                throw new NullReferenceException("The player connection could not be made.");
            singleton.hideFlags = (HideFlags)61;
            return singleton;
        }

        IPlayerConnectionNative GetNativeConnection()
        {
            return nativeConnection ?? new PlayerConnectionInternal();
        }

        public void Register(Guid messageId, MiruxAction<PlayerMessage> callback)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            if (registry.subscriptions.Count == 0)
                GetNativeConnection().RegisterInternal(messageId);
            registry.FindOrAddSubscription(messageId).AddListener(callback);
        }

        public void RegisterConnection(MiruxAction<int> callback)
        {
            foreach (int playerId in connectedPlayers)
                callback(playerId);
            registry.connectedEvent.AddListener(callback);
        }

        public void RegisterDisconnection(MiruxAction<int> callback)
        {
            registry.disconnectedEvent.AddListener(callback);
        }

        public void Send(Guid messageId, byte[] data)
        {
            if (messageId == Guid.Empty)
                throw new ArgumentException("Cant be Guid.Empty", "messageId");
            GetNativeConnection().SendMessage(messageId, data, 0);
        }

        public void DisconnectAll()
        {
            GetNativeConnection().DisconnectAll();
        }

        internal static void MessageCallbackInternal(IntPtr data, ulong size, ulong guid, string messageId)
        {
            byte[] bytes = null;
            if (size > 0)
            {
                // A size past what one array holds is refused before anything is allocated.
                int length = checked((int)size);
                bytes = new byte[length];
                Marshal.Copy(data, bytes, 0, length);
            }
            instance.registry.InvokeSubscribers(new Guid(messageId), bytes, (int)guid);
        }

        internal static void ConnectedCallbackInternal(int playerId)
        {
            instance.connectedPlayers.Add(playerId);
            instance.registry.connectedEvent.Invoke(playerId);
        }

        internal static void DisconnectedCallback(int playerId)
        {
            instance.registry.disconnectedEvent.Invoke(playerId);
        }
    }
}
