// The engine's random numbers: thin helpers over the C library's generator, seeded once per run.
// The context forms exist for callers that hold an application object; the context is not used.
#pragma once

// Seeds the C library's generator from the real-time clock in nanoseconds mixed with the process
// id, so two runs (or two instances started in the same millisecond) draw different sequences.
void KE_SeedRandomFromClock();

// min + rand() % (max - min + 1); min when max < min. The width is taken in 64 bits, so the full
// int range does not overflow.
int KE_RandomInt(int min, int max);
int KE_RandomInt(void* context, int min, int max);

// min + (max - min) * rand() * 2^-31 in single precision; min may exceed max, the result then
// still lies between the two. The largest values of rand() give exactly max.
float KE_RandomFloat(float min, float max);
float KE_RandomFloat(void* context, float min, float max);
