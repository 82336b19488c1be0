// Status codes returned by every operation of the engine, the platform and the game.
#pragma once

enum : int {
    KE_OK = 1,               // success
    KE_BAD_ARGUMENT = 2,     // bad argument
    KE_NOT_READY = 3,        // not ready, or no data
    KE_BAD_FORMAT = 4,       // bad format, or creation failed
    KE_OUT_OF_MEMORY = 7,    // out of memory
    KE_NOT_FOUND = 8,        // not found
    KE_SYSTEM_FAILED = 9,    // a system call or a device failed
    KE_CANNOT_OPEN = 10,     // a file cannot be opened
    KE_UNSUPPORTED = 11,     // unsupported format, bad header or version
    KE_LOCKED = 1000         // locked
};
