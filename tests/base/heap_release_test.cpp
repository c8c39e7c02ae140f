/*
 * Checks handing a shared pointer to release_later from both sides: a last reference is dropped on
 * a thread other than the caller's, and an object with another owner stays alive. Both tests wait
 * up to 30 seconds for the other thread.
 */
#include "kelvarn/base/heap.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Tells which thread destroyed it.
struct Watched
{
    explicit Watched(std::promise<std::thread::id>* promise) : destroyed_on(promise) {}
    Watched(const Watched&) = delete;
    // A promise takes one value; a second set_value would throw from this destructor and end the
    // program, so copying is deleted.
    ~Watched() { destroyed_on->set_value(std::this_thread::get_id()); }
    std::promise<std::thread::id>* destroyed_on;
};

TEST(HeapRelease, TheLastReferenceIsDroppedOnAnotherThread)
{
    std::promise<std::thread::id> destroyed_on;
    std::future<std::thread::id> seen = destroyed_on.get_future();
    // The pointer is a temporary, so the test itself keeps no reference.
    kelvarn::heap::release_later(std::make_shared<const Watched>(&destroyed_on));
    ASSERT_EQ(seen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_NE(seen.get(), std::this_thread::get_id());
}

TEST(HeapRelease, AReferenceHeldElsewhereKeepsTheObject)
{
    auto kept = std::make_shared<int>(7);
    kelvarn::heap::release_later(kept);
    kelvarn::heap::release_later(nullptr); // nothing to drop
    // Once the hand-over has let go, this is the only owner left.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (kept.use_count() > 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(kept.use_count(), 1);
    EXPECT_EQ(*kept, 7);
}

} // namespace
