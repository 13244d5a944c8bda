// The object base: references, the interface query, names, event bits and the lists.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine_instance.h"
#include "ksxapplx.h"
#include "ksxbase.h"

namespace avmprof_test {
namespace {

using vantra::script::EngineInstance;

// Checks the object base against a test engine instance that counts the blocks still allocated.
// Node records its id when destroyed, so the tests can compare the order of destruction as well as
// the order of the links, and given a head pointer it takes itself off that list. Most tests end
// by expecting zero live blocks, which covers the objects and their name copies. The last test
// exercises the engine's memory service directly.
class Node : public KSXBase {
public:
    Node(KSsKsxInstance *instance, int id, std::vector<int> *destroyed, KSXBase **head = nullptr)
        : KSXBase("node", instance, 28), id_(id), destroyed_(destroyed), head_(head) {}
    ~Node() override {
        destroyed_->push_back(id_);
        // This runs before the base destructor, while the links are still intact, so the head can
        // move to the next node.
        if (head_ != nullptr) KSXRemoveFromList(this, *head_);  // unlinks itself
    }
    uint16_t KSXDispatchMethod(KSADTMSGMETHOD *) override { return 0; }
    int id() const { return id_; }

private:
    int id_;
    std::vector<int> *destroyed_;
    KSXBase **head_;
};

std::vector<int> ids(KSXBase *first) {
    std::vector<int> seen;
    // The cast relies on the list holding nothing but Node objects.
    for (KSXBase *node = first; node != nullptr; node = node->GetNext()) seen.push_back(static_cast<Node *>(node)->id());
    return seen;
}

TEST(ObjectBase, ReferencesInterfaceAndEvents) {
    EngineInstance host;
    std::vector<int> destroyed;
    auto *node = new (host.raw()) Node(host.raw(), 1, &destroyed);
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->Name(), "node");
    // Dropping a reference that was never added must leave the count at 0 and the object alive.
    EXPECT_EQ(node->DropRef(), 0);
    EXPECT_EQ(node->RefCount(), 0);

    // Starting from a non-null value shows that a failed query really clears the pointer.
    void *out = reinterpret_cast<void *>(1);
    const KSGUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(node->GetInterface(&other, &out), 0u);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(node->GetInterface(&KVLLID_IKsiADTControl, &out), 0u);
    EXPECT_EQ(out, node->GetInterfacePtr());
    EXPECT_EQ(node->RefCount(), 1);

    node->KSXEventHook(3);
    node->KSXEventHook(35);  // bit 3 again
    node->KSXEventHook(20);  // beyond the 16-bit mask
    // Bit 3 alone is 0x8: hooking 35 wraps to 3 and changes nothing, and 20 falls outside the
    // mask.
    EXPECT_EQ(node->EventMask(), 0x8);
    node->KSXEventRemove(3);
    EXPECT_EQ(node->EventMask(), 0);

    KSXDestroy(node);
    EXPECT_EQ(destroyed, std::vector<int>{1});
    // Zero blocks means that both the object and its separate name copy were released.
    EXPECT_EQ(host.live().blocks, 0u);

    // No instance: no object; an empty name: no copy.
    EXPECT_EQ(new (static_cast<KSsKsxInstance *>(nullptr)) Node(nullptr, 2, &destroyed), nullptr);
    auto *unnamed = new (host.raw()) Node(host.raw(), 3, &destroyed);
    KSXDestroy(unnamed);
    EXPECT_EQ(host.live().blocks, 0u);
}

TEST(ObjectBase, ListOperations) {
    EngineInstance host;
    std::vector<int> destroyed;
    Node *n[6];
    for (int i = 0; i < 6; ++i) n[i] = new (host.raw()) Node(host.raw(), i, &destroyed);
    // Building up: 0,2 then 0,2,4; placing 1 before 2 and 3 after 2 gives 0,1,2,3,4.
    n[0]->AddToTail(n[2]);
    n[0]->AddToTail(n[4]);
    n[2]->AddBefore(n[1]);
    n[2]->AddAfter(n[3]);
    EXPECT_EQ(ids(n[0]), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(n[0]->CountNodes(), 5);
    // Counting starts at node 3, so only 3 and 4 are seen.
    EXPECT_EQ(n[3]->CountNodes(), 2);
    // Both nodes leave with cleared links, so they can form a new chain of their own.
    n[1]->RemoveNode();
    n[3]->RemoveNode();
    n[1]->AddAfter(n[3]);          // a chain of two ...
    n[0]->AddListAfter(n[1], n[3]);  // ... spliced in after the first node
    EXPECT_EQ(ids(n[0]), (std::vector<int>{0, 1, 3, 2, 4}));
    // Unlinks the node before destroying it, so 3 and 4 become neighbours and 2 is the first id
    // recorded.
    n[2]->DestroyNode();
    EXPECT_EQ(ids(n[0]), (std::vector<int>{0, 1, 3, 4}));

    KSXBase *head = nullptr;
    KSXAddToList(n[5], head);
    EXPECT_EQ(head, n[5]);
    KSXRemoveFromList(n[5], head);
    EXPECT_EQ(head, nullptr);
    // Node 5 was taken off its list but is still allocated, so it has to be destroyed separately.
    KSXDestroy(n[5]);
    KSXDeleteList(n[0]);
    // Node 2 went through DestroyNode and 5 through KSXDestroy, then the list delete took the rest
    // from front to back.
    EXPECT_EQ(destroyed, (std::vector<int>{2, 5, 0, 1, 3, 4}));
    EXPECT_EQ(host.live().blocks, 0u);
}

TEST(ObjectBase, DeleteListVisitsNodesThatUnlinkThemselves) {
    EngineInstance host;
    std::vector<int> destroyed;
    KSXBase *head = nullptr;
    // Each node receives the address of head, so its destructor can update the same variable this
    // loop fills.
    for (int i = 0; i < 4; ++i) KSXAddToList(new (host.raw()) Node(host.raw(), i, &destroyed, &head), head);
    // The delete loop walks its own copy of the pointer while the destructors move head along;
    // taking the successor before each destruction keeps the two from interfering.
    KSXDeleteList(head);
    EXPECT_EQ(destroyed, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(head, nullptr);
    EXPECT_EQ(host.live().blocks, 0u);
}

TEST(ObjectBase, TablesAndUtilities) {
    char buffer[256];
    // The result is the text's length without its terminator, 12 letters here.
    EXPECT_EQ(KSXGetTextString(23511, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, "Keywordvalue");
    EXPECT_EQ(KSXGetTextString(1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_GT(KSXGetErrorText(20016, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "AVMProfile: Could not allocate DocumentProfile object");
    EXPECT_EQ(KSXGetClassVersion(28), 100u);
    // Class 5 has no version row, so this is the fallback value, which equals the one listed
    // version.
    EXPECT_EQ(KSXGetClassVersion(5), 100u);
    EXPECT_EQ(KSXMinimums(-3, 2), -3);
    EXPECT_EQ(KSXMaximums(-3, 2), 2);
    EXPECT_EQ(ksx::stricmp("Field", "fIELD"), 0);
    EXPECT_EQ(ksx::stricmp("a", "B"), -1);
    // After the equal first letter, 'b' meets the terminator of the shorter string and is the
    // greater.
    EXPECT_EQ(ksx::stricmp("ab", "a"), 1);
    KSXPROPNODE third{nullptr, 0, 7};
    KSXPROPNODE second{&third, 0, 5};
    KSXPROPNODE first{&second, 0, 3};
    EXPECT_EQ(FindPropById(&first, 5), &second);
    // No node has id 9, so the walk reaches the end of the chain and yields null.
    EXPECT_EQ(FindPropById(&first, 9), nullptr);
}

}  // namespace
}  // namespace avmprof_test

namespace avmprof_test {
namespace {

// The engine's memory: blocks aligned for any object, each taken back only by the instance that
// gave it out.
TEST(EngineMemory, BlocksAreAlignedAndFreedOnlyByTheirOwner) {
    EngineInstance owner, other;
    KSMEMORYSERVICE *memory = owner.raw()->context->memory;
    KSMEMORYSERVICE *otherMemory = other.raw()->context->memory;
    void *blocks[3];
    for (std::size_t i = 0; i < 3; ++i) {
        // Sizes of 1, 8 and 15 bytes check that alignment does not depend on the requested size.
        blocks[i] = memory->allocate(memory, 0, 1 + i * 7, 0);
        ASSERT_NE(blocks[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[i]) % alignof(std::max_align_t), 0u);
    }
    EXPECT_EQ(owner.live().blocks, 3u);
    otherMemory->release(otherMemory, blocks[0]);  // not the other instance's: refused
    // The refusal is counted against the instance that was asked, not the one owning the block,
    // whose count of 3 stays unchanged.
    EXPECT_EQ(other.misuses(), 1u);
    EXPECT_EQ(owner.live().blocks, 3u);
    for (void *block : blocks) memory->release(memory, block);
    memory->release(memory, blocks[1]);  // a second free is refused, not done
    EXPECT_EQ(owner.misuses(), 1u);
    EXPECT_EQ(owner.live().blocks, 0u);
}

}  // namespace
}  // namespace avmprof_test
