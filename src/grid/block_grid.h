#pragma once

#include "grid/cells.h"

#include <cstddef>

// A grid in one block of memory, its row table at the block's start and
// its rows after it, rows 0 to `rows`, cells 0 to `columns`: where a grid
// of a row per allocation faults its pages in small pieces, the block is
// advised for huge pages. The grid of a mosaic. Row 0 is no-data; the
// other rows are left to the caller to fill (zeros until then), so that
// the threads that fill them fault their pages in, not the one that
// makes the grid.
class BlockGrid {
public:
    BlockGrid() = default;
    ~BlockGrid() { release(); }
    BlockGrid(const BlockGrid&) = delete;
    BlockGrid& operator=(const BlockGrid&) = delete;

    // The grid's row table, or null where memory runs out; any grid held
    // before is released first.
    template <cells::Kind Cell>
    Cell** make(int rows, int columns);
    void release();

private:
    void* block_ = nullptr;
    std::size_t bytes_ = 0;
};
