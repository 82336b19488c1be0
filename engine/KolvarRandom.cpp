#include "KolvarRandom.h"

#include <stdint.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

void KE_SeedRandomFromClock() {
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
    x ^= static_cast<uint64_t>(getpid()) << 32;
    // A finaliser spreads the few changing low bits of the clock and the pid over the 32 bits srand
    // keeps, so nearby instants and neighbouring pids do not start nearby sequences.
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdull;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ull;
    x ^= x >> 33;
    srand(static_cast<unsigned>(x ^ (x >> 32)));
}

int KE_RandomInt(int min, int max) {
    // An empty range would divide by zero; the lower bound is the only sensible answer.
    if (max < min) return min;
    const int64_t width = static_cast<int64_t>(max) - min + 1;
    return static_cast<int>(min + rand() % width);
}

int KE_RandomInt(void* context, int min, int max) { return KE_RandomInt(min, max); }

float KE_RandomFloat(float min, float max) {
    // Scaling by a power of two is exact, so this rounds like (max - min) * rand() * 2^-31 but
    // cannot overflow on the way for a wide range.
    const float unit = static_cast<float>(rand()) * (1.0f / 2147483648.0f);
    return min + (max - min) * unit;
}

float KE_RandomFloat(void* context, float min, float max) { return KE_RandomFloat(min, max); }
