// test_tick_timer.cpp -- the tick flag with Allegro's real timer thread calling horloge every
// 20 ms while the main thread loops through test. Needs an X display (run under Xvfb); built
// with ThreadSanitizer it proves the two threads share the flag without a data race.
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "trackview.h"

TEST(TickTimer, AllegroTimerTicksAreSampledByTheLoop)
{
    using clock_type = std::chrono::steady_clock;

    ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0) << "no X display: " << allegro_error;
    for (int k = 0; k < KEY_MAX; k++)
        key[k] = 0;
    key[KEY_RIGHT] = -1;
    for (float &p : position)
        p = 0.0f;
    ASSERT_EQ(install_int(horloge, 20), 0);

    // The main loop's side: test every turn, never waiting, until ten ticks have been sampled;
    // ten ticks take 0.2 s
    const auto start    = clock_type::now();
    const auto deadline = start + std::chrono::seconds(20);

    while (position[3] < 10.0f && clock_type::now() < deadline)
        test();
    const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();

    remove_int(horloge);
    key[KEY_RIGHT] = 0;
    EXPECT_EQ(position[3], 10.0f) << "steps sampled in " << seconds << " s of a 20 ms timer";
}
