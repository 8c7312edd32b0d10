// An intrusive doubly linked list: the element carries its own links (derive
// from ListElement), so linking and unlinking never allocate. An element is in
// at most one list at a time; linking it elsewhere unlinks it first.
//
// Threading: a plain value, no locking.
//
//   struct Item : ListElement { int value; };
//   List<Item> items;
//   items.push_back(item);      // item.RemoveFromList() unlinks it again
//   for (Item& i : items) ...
#pragma once

#include <cstddef>

class ListElement
{
public:
    ListElement() : m_Prev(nullptr), m_Next(nullptr) {}
    ListElement(const ListElement&) = delete;
    ListElement& operator=(const ListElement&) = delete;
    ~ListElement() { RemoveFromList(); }

    bool IsInList() const { return m_Prev != nullptr; }
    void RemoveFromList()
    {
        if (!IsInList())
            return;
        m_Prev->m_Next = m_Next;
        m_Next->m_Prev = m_Prev;
        m_Prev = m_Next = nullptr;
    }

    ListElement* GetPrev() const { return m_Prev; }
    ListElement* GetNext() const { return m_Next; }

private:
    template<class T> friend class List;
    // Before `next`, which is an element of a list or its root.
    void InsertBefore(ListElement& next)
    {
        RemoveFromList();
        m_Prev = next.m_Prev;
        m_Next = &next;
        m_Prev->m_Next = this;
        next.m_Prev = this;
    }

    ListElement* m_Prev;
    ListElement* m_Next;
};

template<class T>
class List
{
public:
    class iterator
    {
    public:
        explicit iterator(ListElement* e) : m_Element(e) {}
        T& operator*() const { return *static_cast<T*>(m_Element); }
        T* operator->() const { return static_cast<T*>(m_Element); }
        // The next element is read before the step, so the current one may be
        // unlinked by the loop body only after the iterator moved past it.
        iterator& operator++()
        {
            m_Element = m_Element->GetNext();
            return *this;
        }
        bool operator==(const iterator& o) const { return m_Element == o.m_Element; }
        bool operator!=(const iterator& o) const { return m_Element != o.m_Element; }

    private:
        ListElement* m_Element;
    };

    List()
    {
        m_Root.m_Prev = &m_Root;
        m_Root.m_Next = &m_Root;
    }
    List(const List&) = delete;
    List& operator=(const List&) = delete;
    ~List() { clear(); }

    bool empty() const { return m_Root.m_Next == &m_Root; }
    size_t size_slow() const
    {
        size_t n = 0;
        for (const ListElement* e = m_Root.m_Next; e != &m_Root; e = e->m_Next)
            n++;
        return n;
    }
    void push_back(T& element) { element.InsertBefore(m_Root); }
    void push_front(T& element) { element.InsertBefore(*m_Root.m_Next); }
    T& front() { return *static_cast<T*>(m_Root.m_Next); }
    T& back() { return *static_cast<T*>(m_Root.m_Prev); }
    // Unlinks every element (they are not destroyed).
    void clear()
    {
        while (!empty())
            m_Root.m_Next->RemoveFromList();
    }

    iterator begin() { return iterator(m_Root.m_Next); }
    iterator end() { return iterator(&m_Root); }

private:
    ListElement m_Root;
};
