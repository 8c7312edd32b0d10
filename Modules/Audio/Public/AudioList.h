// The audio manager's registries: circular, doubly linked lists whose nodes
// live inside their members (previous, next, owner). A node is in at most
// one list; members are appended at the end and walks run from the oldest
// to the newest. A walk that lets the current member leave reads the next
// node before calling it.
//
// Threading: main thread. Limits: none; linking and unlinking are O(1).
//
//   AudioListNode<AudioSource> m_ManagerLink{this};
//   manager.m_Sources.PushBack(m_ManagerLink);
//   for (AudioListNode<AudioSource>* n = list.First(), *next; n != list.End(); n = next)
//   { next = n->Next(); n->GetOwner()->Update(); }
#pragma once

template<class T>
class AudioListNode
{
public:
    explicit AudioListNode(T* owner = nullptr) : m_Prev(this), m_Next(this), m_Owner(owner) {}
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;
    ~AudioListNode() { Unlink(); }

    bool IsLinked() const { return m_Next != this; }
    void Unlink()
    {
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = this;
    }
    // Unlinks this node and puts it right before `position`.
    void InsertBefore(AudioListNode& position)
    {
        Unlink();
        m_Prev = position.m_Prev;
        m_Next = &position;
        m_Prev->m_Next = this;
        position.m_Prev = this;
    }

    AudioListNode* Next() const { return m_Next; }
    AudioListNode* Prev() const { return m_Prev; }
    T* GetOwner() const { return m_Owner; }
    void SetOwner(T* owner) { m_Owner = owner; }

private:
    AudioListNode* m_Prev;
    AudioListNode* m_Next;
    T* m_Owner;
};

template<class T>
class AudioList
{
public:
    AudioList() = default;
    AudioList(const AudioList&) = delete;
    AudioList& operator=(const AudioList&) = delete;
    ~AudioList() { Clear(); }

    bool IsEmpty() const { return !m_Head.IsLinked(); }
    void PushBack(AudioListNode<T>& node) { node.InsertBefore(m_Head); }
    AudioListNode<T>* First() const { return m_Head.Next(); }
    AudioListNode<T>* End() const { return const_cast<AudioListNode<T>*>(&m_Head); }
    // The newest member, or null.
    T* Back() const { return IsEmpty() ? nullptr : m_Head.Prev()->GetOwner(); }
    // Unlinks every node.
    void Clear()
    {
        while (!IsEmpty())
            m_Head.Next()->Unlink();
    }

private:
    AudioListNode<T> m_Head;
};
