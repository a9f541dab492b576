#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "framework/ObjectPool.h"
#include "framework/PoolImplementation.h"

namespace {

class CountingImplementation : public PoolImplementation {
public:
    void* create() override {
        ++created;
        return new int(created.load());
    }
    void destroy(void* object) override {
        ++destroyed;
        delete static_cast<int*>(object);
    }
    std::atomic<int> created{0};
    std::atomic<int> destroyed{0};
};

}  // namespace

TEST(ObjectPool, FillsAndHandsOutNewestFirst) {
    CountingImplementation implementation;
    {
        ObjectPool pool(3, &implementation);
        EXPECT_EQ(implementation.created.load(), 3);
        std::vector<void*> taken;
        for (int i = 0; i < 4; ++i) taken.push_back(pool.acquire());
        EXPECT_EQ(implementation.created.load(), 4);  // one more than the stock
        EXPECT_EQ(pool.getIdleCount(), 0u);

        pool.release(taken[0]);
        pool.release(taken[2]);
        pool.release(nullptr);
        EXPECT_EQ(pool.getIdleCount(), 2u);
        EXPECT_EQ(pool.acquire(), taken[2]);
        EXPECT_EQ(pool.acquire(), taken[0]);
        pool.release(taken[1]);
        for (void* object : {taken[0], taken[2], taken[3]}) delete static_cast<int*>(object);
    }
    // Only the idle object was the pool's to destroy.
    EXPECT_EQ(implementation.destroyed.load(), 1);
}

TEST(ObjectPool, ConfiguredThroughAttributeAndLink) {
    CountingImplementation first, second;
    ObjectPool pool;
    EXPECT_EQ(pool.getInitialSize(), 0);
    EXPECT_EQ(pool.acquire(), nullptr);  // no implementation yet
    pool.init();
    EXPECT_EQ(pool.getIdleCount(), 0u);

    ASSERT_EQ(pool.getAttributes().size(), 2u);
    configure(*pool.getAttributes()[1], "2");
    EXPECT_EQ(pool.getInitialSize(), 2);
    pool.addObjectPointer("chunkPool", &first);
    pool.init();
    EXPECT_EQ(pool.getIdleCount(), 2u);

    pool.addObjectPointer("chunkPool", &second);  // replaces, destroys nothing
    EXPECT_EQ(first.destroyed.load(), 0);
    pool.destroyAll();
    EXPECT_EQ(second.destroyed.load(), 2);
    EXPECT_EQ(pool.getIdleCount(), 0u);

    try {
        pool.addObjectPointer("pool", &first);
        FAIL();
    } catch (const ZembException& e) {
        EXPECT_EQ(e.getMessage(), "ObjectPool::addObjectPointer() Unhandled object: pool");
    }
    ObjectPool empty(0, &first);
    EXPECT_EQ(empty.getIdleCount(), 0u);
}

TEST(ObjectPool, SharedBetweenThreads) {
    CountingImplementation implementation;
    ObjectPool pool(4, &implementation);
    std::vector<std::thread> users;
    for (int t = 0; t < 4; ++t) {
        users.emplace_back([&pool] {
            for (int i = 0; i < 500; ++i) {
                void* object = pool.acquire();
                ++*static_cast<int*>(object);
                pool.release(object);
            }
        });
    }
    for (std::thread& user : users) user.join();
    // Every object made is back in the pool, each once.
    std::set<void*> distinct;
    size_t idle = pool.getIdleCount();
    for (size_t i = 0; i < idle; ++i) distinct.insert(pool.acquire());
    EXPECT_EQ(distinct.size(), static_cast<size_t>(implementation.created.load()));
    for (void* object : distinct) pool.release(object);
}

namespace {

// Releases its pools as every concrete implementation does.
class ReleasingImplementation : public CountingImplementation {
public:
    explicit ReleasingImplementation(std::atomic<int>* destroyedAfter) : destroyedAfter_(destroyedAfter) {}
    ~ReleasingImplementation() override {
        releasePools();
        *destroyedAfter_ = destroyed.load();
    }

private:
    std::atomic<int>* destroyedAfter_;
};

}  // namespace

// A configuration may list the maker before its pool, so the maker can go
// first: the pool's idle objects are destroyed by it on its way out and the
// pool, destroyed later, touches it no more.
TEST(ObjectPool, ImplementationDestroyedBeforeThePool) {
    std::atomic<int> destroyed{0};
    auto* implementation = new ReleasingImplementation(&destroyed);
    ObjectPool pool(3, implementation);
    void* taken = pool.acquire();
    delete implementation;
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(pool.getIdleCount(), 0u);
    EXPECT_EQ(pool.acquire(), nullptr);
    pool.release(taken);  // kept: nothing can destroy it any more
    EXPECT_EQ(pool.getIdleCount(), 1u);
    delete static_cast<int*>(pool.acquire());
}
