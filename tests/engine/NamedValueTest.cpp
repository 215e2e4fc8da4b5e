#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/LinkedList.h"
#include "engine/NamedValues.h"

namespace {

struct Item {
    int value;
};

std::vector<uint32_t> Keys(CLinkedList<Item>& list) {
    std::vector<uint32_t> keys;
    for (auto* node = list.head; node; node = node->next)
        keys.push_back(node->key);
    return keys;
}

} // namespace

TEST(NamedValues, ByteSumAndLookup) {
    EXPECT_EQ(StringByteSum(""), 0u);
    EXPECT_EQ(StringByteSum("AB"), 65u + 66u);
    EXPECT_EQ(StringByteSum("\xff"), 255u);

    CNamedValueTable table;
    EXPECT_EQ(table.GetValue("T32"), kNoValue);
    EXPECT_EQ(table.Find("T32"), nullptr);
    table.GetValueRef("AB") = 5;
    // Same byte sum, other name: the names are compared too.
    table.GetValueRef("BA") = 7;
    table.GetValueRef("ab") = 9;
    EXPECT_EQ(table.GetValue("AB"), 5);
    EXPECT_EQ(table.GetValue("BA"), 7);
    EXPECT_EQ(table.GetValue("ab"), 9);
    EXPECT_EQ(table.Add("AB"), table.Find("AB"));
    EXPECT_EQ(table.count, 3);
    EXPECT_EQ(table.Add("new")->value, 0);
    EXPECT_STREQ(table.tail->record.name, "new");

    // A name longer than 63 characters is kept shortened, once.
    std::string longName(80, 'x');
    table.GetValueRef(longName.c_str()) = 3;
    EXPECT_EQ(table.GetValue(longName.c_str()), 3);
    EXPECT_EQ(table.GetValue(std::string(63, 'x').c_str()), 3);
    EXPECT_EQ(table.count, 5);

    table.Clear();
    EXPECT_EQ(table.count, 0);
    EXPECT_EQ(table.head, nullptr);
    EXPECT_EQ(table.GetValue("AB"), kNoValue);
}

TEST(LinkedList, AppendAndAt) {
    CLinkedList<Item> list;
    EXPECT_EQ(list.At(0), nullptr);
    EXPECT_EQ(list.indexCursorIndex, -1);
    for (int i = 0; i < 5; ++i)
        list.Append()->value = i * 10;
    list.AppendCopy(Item{50});
    ASSERT_EQ(list.count, 6);
    const int order[] = {0, 3, 5, 1, 4, 2, 0};
    for (int index : order) {
        auto* node = list.At(index);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->record.value, index * 10);
        EXPECT_EQ(list.indexCursorIndex, index);
    }
    // Never past either end, and the cursor keeps the place it reached.
    EXPECT_EQ(list.At(9), list.tail);
    EXPECT_EQ(list.indexCursorIndex, 5);
    EXPECT_EQ(list.At(-3), list.head);
    EXPECT_EQ(list.At(2)->record.value, 20);
    // Appending puts the index cursor out of use.
    list.Append();
    EXPECT_EQ(list.indexCursorIndex, -1);
    EXPECT_EQ(list.Append()->value, 0);
}

TEST(LinkedList, FindOrAdd) {
    CLinkedList<Item> list;
    // Each step: the key looked for, and the keys of the list after it.
    struct Step {
        uint32_t key;
        std::vector<uint32_t> after;
    } steps[] = {
        {5, {5}},
        // No search cursor yet: from the head to the tail, then appended.
        {9, {5, 9}},
        // The cursor (on 5) is greater: towards the head, stops at the head,
        // which has a successor: the new node goes in front of it.
        {2, {2, 5, 9}},
        {5, {2, 5, 9}},
        // From 5 towards the tail; the tail has no successor: appended.
        {7, {2, 5, 9, 7}},
        {9, {2, 5, 9, 7}},
    };
    for (const Step& step : steps) {
        auto* node = list.FindOrAdd(step.key);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->key, step.key);
        EXPECT_EQ(Keys(list), step.after) << "key " << step.key;
        EXPECT_EQ(list.count, int(step.after.size()));
    }
    EXPECT_EQ(list.FindOrAdd(2)->record.value, 0);
    list.FindOrAdd(2)->record.value = 4;
    EXPECT_EQ(list.FindOrAdd(2)->record.value, 4);
    // Walking back from the head element to the list stays consistent.
    EXPECT_EQ(list.head->prev, nullptr);
    EXPECT_EQ(list.tail->next, nullptr);
    EXPECT_EQ(list.At(3)->key, 7u);
}
