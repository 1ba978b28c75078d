#pragma once

/** Measures and prints the tables of the engine's memory on the audio thread: reallocating
    callbacks and the slowest callbacks of a fresh instance. */
void printMemoryTables();
