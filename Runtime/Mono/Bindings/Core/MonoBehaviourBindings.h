// Native functions behind the script class MiruxEngine.MonoBehaviour:
// delayed and repeated calls of a method by name and their cancelling, and
// starting and stopping coroutines by name, by enumerator and by handle.
// One registrar per script-side name; RegisterAllInternalCalls calls them.
//
// The delayed calls check only the receiver; the coroutine calls check, in
// this order, their argument (NullReferenceException "(null)"), the receiver
// (NullReferenceException, empty message) and that it is a script component
// (ArgumentException). The repeat-rate test, the queues and the inactive
// game-object messages are the script component's own.
//
// Threading: main thread only.
#pragma once

void Register_MiruxEngine_MonoBehaviour_Invoke();
void Register_MiruxEngine_MonoBehaviour_InvokeRepeating();
void Register_MiruxEngine_MonoBehaviour_CancelInvoke();
void Register_MiruxEngine_MonoBehaviour_Internal_CancelInvokeAll();
void Register_MiruxEngine_MonoBehaviour_StartCoroutine_Auto_Internal();
void Register_MiruxEngine_MonoBehaviour_StartCoroutine();
void Register_MiruxEngine_MonoBehaviour_StopCoroutine();
void Register_MiruxEngine_MonoBehaviour_StopCoroutineViaEnumerator_Auto();
void Register_MiruxEngine_MonoBehaviour_StopCoroutine_Auto();
void Register_MiruxEngine_MonoBehaviour_StopAllCoroutines();
