#pragma once

#include <vector>

/** Measures and prints the slowest callback of each jump of the transport on a fresh instance, for
    every slowed mode, "Block Size" choice and tempo of the transport actions' table, at the given
    rates (every rate of the table where none is given). */
void printTransportTable (const std::vector<double>& rates);
