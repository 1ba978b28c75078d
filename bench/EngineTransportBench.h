#pragma once

/** Measures and prints the slowest callback of each jump of the transport on a fresh instance, for
    every rate, slowed mode, "Block Size" choice and tempo of the transport actions' table. */
void printTransportTable();
