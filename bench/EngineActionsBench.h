#pragma once

/** Measures and prints the slowest callback of what users do on a fresh instance, and what
    prepareToPlay reserves at each rate. */
void printUserActionTables();
