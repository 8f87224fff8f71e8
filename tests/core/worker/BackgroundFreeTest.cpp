#include "core/worker/BackgroundFree.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the last owner of a value freed in the background lets go of is
// freed on another thread, whole.
TEST(BackgroundFreeTest, TheLastOwnerLeavesTheFreeToAnotherThread)
{
    struct Noted {
        std::promise<std::thread::id>* freedOn = nullptr;
        std::vector<std::string> rows = std::vector<std::string>(1000, "row");
        ~Noted()
        {
            if (freedOn)
                freedOn->set_value(std::this_thread::get_id());
        }
    };
    std::promise<std::thread::id> freedOn;
    std::future<std::thread::id> freed = freedOn.get_future();
    {
        auto held = msg::MakeSharedFreedInBackground<Noted>();
        held->freedOn = &freedOn;
        auto second = held;
    }
    ASSERT_EQ(freed.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_NE(freed.get(), std::this_thread::get_id());
}

} // namespace
