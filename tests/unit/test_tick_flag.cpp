// test_tick_flag.cpp -- the tick flag shared by the timer thread and the main loop: ticks raised
// on another thread while the loop samples keys. Built with ThreadSanitizer it proves the two
// threads share the flag without a data race.
#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "allegro_test.h"

namespace {

using clock_type = std::chrono::steady_clock;

const int TICKS = 2000;

void reset_keys_and_deltas()
{
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    for (float &p : position)
        p = 0.0f;
    dring.store(0);
}

} // namespace

// The timer side stands in for Allegro's timer thread, which cannot run without a display. It
// raises the flag, then waits until the loop has lowered it before raising it again: every tick
// is handed over, however the two threads are scheduled, and each must give exactly one step.
// NOTE: ThreadSanitizer does not catch every racing pair of accesses; two thousand ticks give it
// ample chance to, were the flag a plain int
TEST(TickFlag, EachTickRaisedOnAnotherThreadGivesOneStep)
{
    start_allegro_without_display();
    use_heightmap(make_red_image(24, 2, 2, { 0, 0, 0, 0 }));
    reset_keys_and_deltas();
    key[KEY_LEFT] = -1;

    std::atomic<bool> stop{ false };
    std::atomic<int>  raised{ 0 };
    std::thread       timer([&] {
        for (int i = 0; i < TICKS && !stop.load(); i++) {
            horloge();
            raised.store(i + 1);
            while (dring.load() != 0 && !stop.load())
                std::this_thread::yield();
        }
    });

    // The main loop's side: test every turn, never waiting
    const auto deadline = clock_type::now() + std::chrono::seconds(60);

    while (position[3] > -(float)TICKS && clock_type::now() < deadline)
        test();
    stop.store(true);
    timer.join();
    key[KEY_LEFT] = 0;

    EXPECT_EQ(raised.load(), TICKS) << "the timer side was stopped by the deadline";
    EXPECT_EQ(position[3], -(float)TICKS) << raised.load() << " ticks raised, each taken before the next";
}

// Ticks raised while one is pending merge into it: a level, not a counter
TEST(TickFlag, TicksRaisedWhileOneIsPendingGiveOneStep)
{
    start_allegro_without_display();
    use_heightmap(make_red_image(24, 2, 2, { 0, 0, 0, 0 }));
    reset_keys_and_deltas();
    key[KEY_RIGHT] = -1;

    std::thread timer([] {
        for (int i = 0; i < 100; i++)
            horloge();
    });
    timer.join();
    test();
    test();
    key[KEY_RIGHT] = 0;

    EXPECT_EQ(position[3], 1.0f);
    EXPECT_EQ(dring.load(), 0);
}
