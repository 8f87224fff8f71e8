#pragma once
// Every folder searched while sorted by each of its columns, in both
// directions: the ordered ids as the list reader reads them (the folder
// query's own statement), against the same search unsorted, the in-run
// baseline, timed in turns with it. Each line names the plan SQLite chose
// for the sorted read. The sorted ids must be the unsorted search's ids, in
// another order.

namespace bench {

// Fills a fresh store with `rows` rows in every folder and prints the table.
// Returns the largest ratio of a sorted search to its unsorted one.
double MeasureSortedSearches(int rows, int rounds);

} // namespace bench
