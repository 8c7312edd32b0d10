using System.Runtime.CompilerServices;
using MiruxEngine;

namespace MiruxTests
{
    // A receiver of queued messages that queues more while it is delivered:
    // on its own thread, and through a producer thread it waits for.
    public class QueueingReceiver : MonoBehaviour
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void QueueRequest(string objectName, string methodName);

        // True when the producer thread queued its request within two seconds.
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool QueueFromAnotherThread(string objectName, string methodName);

        void Requeue()
        {
            LifeLog.Add("Requeue");
            QueueRequest(name, "Plain");
        }

        void WaitForAProducer()
        {
            LifeLog.Add(QueueFromAnotherThread(name, "Plain") ? "the producer queued" : "the producer was blocked");
        }

        void Plain()
        {
            LifeLog.Add("Plain");
        }
    }
}
