#include "Runtime/BaseClasses/AwakeFromLoadQueue.h"

AwakeFromLoadQueue::AwakeFromLoadQueue(MemLabelIdentifier label)
    : m_Items(label)
{
}

void AwakeFromLoadQueue::Reserve(size_t count)
{
    m_Items.reserve(count);
}

void AwakeFromLoadQueue::Add(Object& object)
{
    Item item;
    item.instanceID = object.GetInstanceID();
    item.type = object.GetType();
    m_Items.push_back(item);
}

void AwakeFromLoadQueue::CheckConsistencyAndAwake(AwakeFromLoadMode mode, bool checkConsistency)
{
    for (size_t i = 0; i < m_Items.size(); ++i)
    {
        // An object destroyed by an earlier one's awake is skipped.
        Object* object = Object::IDToPointer(m_Items[i].instanceID);
        if (object == nullptr || object->GetType() != m_Items[i].type)
            continue;
        if (checkConsistency)
            object->CheckConsistency();
        object->AwakeFromLoad(mode);
    }
}

void AwakeFromLoadQueue::Clear()
{
    m_Items.clear();
}
