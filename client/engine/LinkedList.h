#pragma once
// The engine's doubly linked list of records, with a walk cursor for its
// users, a search cursor for `FindOrAdd` and an index cursor for `At`, so
// that walks in order cost one step per record.
#include <cstdint>

template <typename Record> class CLinkedList {
  public:
    struct Node {
        Record record;
        // The key that `FindOrAdd` looks for.
        uint64_t key;
        Node* next;
        Node* prev;
    };

    CLinkedList() = default;
    ~CLinkedList() { Clear(); }
    CLinkedList(const CLinkedList&) = delete;
    CLinkedList& operator=(const CLinkedList&) = delete;

    void Clear() {
        Node* node = head;
        while (node) {
            Node* next = node->next;
            delete node;
            node = next;
        }
        head = tail = walkCursor = searchCursor = indexCursorNode = nullptr;
        count = 0;
        indexCursorIndex = -1;
    }

    Node* AppendCopy(const Record& record) {
        Node* node = NewNode();
        node->record = record;
        Link(node);
        return node;
    }

    Record* Append() {
        Node* node = NewNode();
        Link(node);
        return &node->record;
    }

    // From the index cursor when it is valid, else from the head; never past
    // either end. Null only for an empty list.
    Node* At(int index) {
        if (!head) {
            indexCursorIndex = -1;
            indexCursorNode = nullptr;
            return nullptr;
        }
        Node* node = head;
        int position = 0;
        if (indexCursorIndex >= 0 && indexCursorNode) {
            node = indexCursorNode;
            position = indexCursorIndex;
        }
        while (position < index && node->next) {
            node = node->next;
            ++position;
        }
        while (position > index && node->prev) {
            node = node->prev;
            --position;
        }
        // The cursor keeps the position really reached, so that an index
        // outside the list cannot leave it counting wrong.
        indexCursorNode = node;
        indexCursorIndex = position;
        return node;
    }

    // The node with the key, searched from where the last search stopped;
    // a missing key gets a new zeroed record.
    Node* FindOrAdd(uint64_t key) {
        if (!head) {
            Node* node = NewNode();
            node->key = key;
            Link(node);
            return node;
        }
        Node* node = searchCursor ? searchCursor : head;
        bool towardsHead = searchCursor && searchCursor->key > key;
        while (node->key != key) {
            Node* step = towardsHead ? node->prev : node->next;
            if (!step) break;
            node = step;
        }
        searchCursor = node;
        if (node->key == key) return node;

        Node* added = NewNode();
        added->key = key;
        if (node->next) {
            added->next = node;
            added->prev = node->prev;
            if (node->prev)
                node->prev->next = added;
            else
                head = added;
            node->prev = added;
            ++count;
            indexCursorIndex = -1;
        } else {
            Link(added);
        }
        return added;
    }

    Node* head = nullptr;
    Node* tail = nullptr;
    Node* walkCursor = nullptr;
    Node* searchCursor = nullptr;
    int count = 0;
    int indexCursorIndex = -1;
    Node* indexCursorNode = nullptr;

  private:
    static Node* NewNode() { return new Node{Record(), 0, nullptr, nullptr}; }

    void Link(Node* node) {
        node->prev = tail;
        if (tail)
            tail->next = node;
        else
            head = node;
        tail = node;
        ++count;
        indexCursorIndex = -1;
    }
};
