#pragma once

// The defined search (modes 1 and 2) on ranges and steps a scientist would
// choose around one clean cantilever, each with three noise seeds: prints a
// headline and a Markdown table (see docs/accuracy.md).
void PrintUserRangeRows();
